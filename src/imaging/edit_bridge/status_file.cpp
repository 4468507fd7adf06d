/*
 * Brings the editor-rejected flags of one engagement in line with a list of stems read from disk.
 * The bytes are read under a size limit, parsed strictly into a payload, checked for version 1 and
 * folded into a lower-cased set; only then is the manifest opened, so a bad file never touches it.
 * Each photo row with an export name is compared with the set and written only where its flag
 * differs. One event with the resulting count closes a run that got as far as the rows.
 */
#include "imaging/edit_bridge/status_file.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <limits>
#include <nlohmann/json.hpp>
#include <set>
#include <variant>

#include "base/strict_json.hpp"
#include "base/utf8.hpp"
#include "cache/manifest/editor_fields.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "command_kit/manifest_policy.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/text_file.hpp"
#include "logging/log.hpp"

namespace imaging::edit_bridge::status_file {
namespace {

namespace manifest = cache::manifest;
using errors::ImagingError;

constexpr std::string_view k_target = "imaging::edit_bridge";

// Full Unicode lower-casing, the same on both sides of the match.
std::string lower(std::string_view text) {
  std::string lowered;
  // The root locale keeps the result independent of the machine's language: under Turkish rules
  // "IMG_1" would get a dotless i and no longer equal "img_1".
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(lowered);
  return lowered;
}

}  // namespace

base::Result<StatusFilePayload, std::string> parse_status_file(std::string_view text) {
  auto parsed = base::parse_strict_json(text);
  if (!parsed) return base::fail(std::move(parsed).error());
  const auto& value = parsed.value();
  if (!value.is_object()) return base::fail(std::string("expected an object"));
  const auto version = value.find("version");
  if (version == value.end()) return base::fail(std::string("missing field `version`"));
  // The unsigned test also turns away negative numbers and fractions such as 1.0. The range test
  // must precede the narrowing below, where 4294967297 would wrap to 1 and pass as the supported
  // version.
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
    return base::fail(std::string("`version` is not an unsigned 32-bit integer"));
  const auto stems = value.find("rejectedStems");
  if (stems == value.end()) return base::fail(std::string("missing field `rejectedStems`"));
  if (!stems->is_array()) return base::fail(std::string("`rejectedStems` is not an array"));
  StatusFilePayload payload;
  payload.version = static_cast<std::uint32_t>(version->get<std::uint64_t>());
  payload.rejected_stems.reserve(stems->size());
  for (const auto& stem : *stems) {
    // One entry of another type refuses the whole list: skipping it would make its photo look
    // unlisted and clear that photo's flag.
    if (!stem.is_string()) return base::fail(std::string("`rejectedStems` holds a value that is not text"));
    payload.rejected_stems.push_back(stem.get<std::string>());
  }
  return payload;
}

base::Result<void, ImagingError> handle_status_file(const InboxWatchCtx& ctx, StatusEventSink& sink,
                                                    std::string_view engagement_id, const std::filesystem::path& path) {
  const auto display = base::display_path(path);
  auto text = read_text_file(path, k_max_status_file_bytes);
  if (!text) return base::fail(ImagingError(io_error(text.error())));
  auto payload = parse_status_file(text.value());
  if (!payload) {
    LF_WARN(k_target, "status file parse failed for " + display + ": " + payload.error());
    return {};
  }
  if (payload.value().version != 1) {
    LF_WARN(k_target, "status file version " + std::to_string(payload.value().version) +
                          " not supported (expected 1); ignoring " + display);
    return {};
  }
  // Duplicates and spellings that differ only in case collapse into one entry. An empty list is
  // valid and clears the flag of each flagged photo that has an export name.
  std::set<std::string, std::less<>> rejected;
  for (const auto& stem : payload.value().rejected_stems) rejected.insert(lower(stem));

  auto opened = command_kit::open_session_manifest<void>(ctx.app_data, engagement_id,
                                                          command_kit::MissingManifest<void>::return_value());
  if (!opened) return base::fail(ImagingError(std::move(opened).error()));
  // The other alternative stands for a missing manifest: there are no rows to update, and no event
  // is sent.
  if (opened.value().index() != 0) return {};
  const auto& session = std::get<0>(opened.value());
  auto rows = manifest::photos::list_by_engagement(session, engagement_id);
  if (!rows) return base::fail(ImagingError(std::move(rows).error()));

  // Counts photos flagged after the loop, not stems listed: with a already flagged, b newly
  // flagged and c matching no photo, the result is 2.
  std::uint64_t count = 0;
  for (const auto& row : rows.value()) {
    // Without an export name a photo cannot be matched, so its flag stays as it is, even when set.
    if (!row.export_filename) continue;
    const bool listed = rejected.contains(lower(*row.export_filename));
    const bool flagged = row.editor_rejected.value_or(false);
    if (listed && flagged) {
      ++count;
    } else if (listed) {
      // A failed write is logged and left out of the count while the loop goes on; applying the
      // same file again retries just the rows that still differ.
      if (auto set = manifest::editor_fields::set_editor_rejected(session, row.id, true); set)
        ++count;
      else
        LF_WARN(k_target, "set_editor_rejected(true) failed for " + row.id + ": " + set.error().message());
    } else if (flagged) {
      if (auto set = manifest::editor_fields::set_editor_rejected(session, row.id, false); !set)
        LF_WARN(k_target, "set_editor_rejected(false) failed for " + row.id + ": " + set.error().message());
    }
  }
  sink.emit_event(BridgeStatusEvent{std::string(engagement_id), count});
  LF_INFO(k_target, "status file processed: " + std::to_string(count) + " photo(s) now editor-rejected for engagement " +
                        std::string(engagement_id));
  return {};
}

}  // namespace imaging::edit_bridge::status_file
