/*
 * Reads and writes the publish record in an engagement's manifest, and parses the id pairs that
 * commands pass in. A publish sets a marker through mark_publish_started and drops it through
 * clear_publish_state; a marker still standing is what list_interrupted_publishes finds. Each
 * automatic resume is then counted by record_publish_resume_attempt, which says when the limit is
 * passed. The functions on a single engagement return manifest errors, whereas the batch stamps
 * and the scan over all sessions log or skip a failure and go on.
 */
#include "imaging/publish/publish_state.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "base/utf8.hpp"
#include "cache/manifest/editor_fields.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "command_kit/manifest_policy.hpp"
#include "imaging/publish/log_targets.hpp"
#include "logging/log.hpp"

namespace imaging::publish::gallery_publish {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
namespace editor_fields = cache::manifest::editor_fields;
namespace engagement_state = cache::manifest::engagement_state;

// Builds the text from the JSON type alone: the value 5 where a string is due gives "invalid type:
// number, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

// Both types are tested before get, which would throw on a value that is not a string. The photo
// id is tested first, so it is the one named when both are wrong.
base::Result<GalleryPhotoIdEntry, std::string> assemble(const Json& photo, const Json& cloud) {
  if (!photo.is_string()) return base::fail(invalid_type(photo, "a string"));
  if (!cloud.is_string()) return base::fail(invalid_type(cloud, "a string"));
  return GalleryPhotoIdEntry{photo.get<std::string>(), cloud.get<std::string>()};
}

}  // namespace

base::Result<GalleryPhotoIdEntry, std::string> gallery_photo_id_entry_from_json(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    // at() throws on an absent key, hence the test beforehand. An empty object is reported as
    // missing `photoId`, the first key in the list.
    for (const char* key : {"photoId", "cloudPhotoId"})
      if (!value.contains(key)) return base::fail("missing field `" + std::string(key) + "`");
    return assemble(value.at("photoId"), value.at("cloudPhotoId"));
  }
  if (value.is_array()) {
    // The length must match exactly: an array of three is refused with "invalid length 3", not cut
    // down to its first two values.
    if (value.size() != 2)
      return base::fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct GalleryPhotoIdEntry with 2 elements");
    return assemble(value[0], value[1]);
  }
  return base::fail(invalid_type(value, "struct GalleryPhotoIdEntry"));
}

void to_json(nlohmann::ordered_json& out, const InterruptedPublish& publish) {
  // Starting from an empty object discards whatever `out` held; ordered_json then keeps the keys
  // in the order they are inserted.
  out = Json::object();
  out["engagementId"] = publish.engagement_id;
  out["recoveryAttempts"] = publish.recovery_attempts;
}

void to_json(nlohmann::ordered_json& out, const PublishResumeAttempt& attempt) {
  out = Json::object();
  out["attempts"] = attempt.attempts;
  out["exhausted"] = attempt.exhausted;
}

base::Result<std::optional<std::string>, errors::ManifestError> engagement_gallery_id(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id) {
  auto row = engagement_state::get_engagement_state(manifest, engagement_id);
  if (!row) return base::fail(std::move(row).error());
  // No state row and a row without a gallery id both give an empty optional, so the caller can't
  // tell them apart; an error means that the read itself failed.
  if (!row.value()) return std::optional<std::string>();
  return row.value()->gallery_id;
}

// Nothing is returned, so the log is the only place where a failed entry shows. Entries before and
// after a failure keep their effect.
void set_gallery_photo_ids(const cache::manifest::Manifest& manifest, const std::vector<GalleryPhotoIdEntry>& entries) {
  for (const auto& entry : entries) {
    auto stored = editor_fields::set_gallery_photo_id(manifest, entry.photo_id, entry.cloud_photo_id);
    if (!stored)
      LF_WARN(k_gallery_publish_target,
              "failed to stamp gallery_photo_id for photo " + entry.photo_id + ": " + stored.error().message());
  }
}

void clear_gallery_photo_ids(const cache::manifest::Manifest& manifest, std::string_view engagement_id,
                             const std::vector<GalleryPhotoIdEntry>& entries) {
  std::size_t cleared = 0;
  for (const auto& entry : entries) {
    // The cloud id goes along with the photo id so that a photo which has since received another
    // cloud id is left alone. That case yields false, not an error.
    auto changed = editor_fields::clear_gallery_photo_id(manifest, entry.photo_id, entry.cloud_photo_id);
    if (!changed)
      LF_WARN(k_gallery_publish_target,
              "failed to clear gallery_photo_id for photo " + entry.photo_id + ": " + changed.error().message());
    else if (changed.value())
      ++cleared;
  }
  // With three entries, of which one fails and one no longer matches, this logs "cleared 1 of 3";
  // only the failure has a warning of its own.
  LF_INFO(k_gallery_publish_target, "clear_gallery_photo_ids: cleared " + std::to_string(cleared) + " of " +
                                        std::to_string(entries.size()) + " for engagement " +
                                        std::string(engagement_id));
}

base::Result<void, errors::ManifestError> mark_publish_started(const cache::manifest::Manifest& manifest,
                                                               std::string_view engagement_id, bool manual) {
  // An automatic resume passes false and keeps the counter, or the limit could never be reached.
  // The reset comes first, and if it fails the marker is not set; if setting the marker fails
  // afterwards, the counter stays reset.
  if (manual) {
    if (auto reset = engagement_state::reset_publish_recovery_attempts(manifest, engagement_id); !reset)
      return base::fail(std::move(reset).error());
  }
  return engagement_state::set_publish_state(manifest, engagement_id, cache::manifest::PublishStateKind::Publishing);
}

base::Result<void, errors::ManifestError> clear_publish_state(const cache::manifest::Manifest& manifest,
                                                              std::string_view engagement_id) {
  // Uses the same setter as mark_publish_started, with an empty state in place of Publishing.
  return engagement_state::set_publish_state(manifest, engagement_id, std::nullopt);
}

base::Result<PublishResumeAttempt, errors::ManifestError> record_publish_resume_attempt(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id) {
  // The attempt is stored before the caller gets its answer, so a resume that dies midway has
  // still been counted.
  auto attempts = engagement_state::increment_publish_recovery_attempts(manifest, engagement_id);
  if (!attempts) return base::fail(std::move(attempts).error());
  // Strictly greater, with a limit of 3: the third attempt still returns exhausted = false, the
  // fourth returns attempts = 4 and exhausted = true. The counter goes on rising past the limit.
  const bool exhausted = attempts.value() > k_max_publish_recovery_attempts;
  if (exhausted)
    LF_WARN(k_gallery_publish_target, "publish resume cap hit for engagement=" + std::string(engagement_id) +
                                          " (attempts=" + std::to_string(attempts.value()) + ")");
  return PublishResumeAttempt{attempts.value(), exhausted};
}

std::vector<InterruptedPublish> list_interrupted_publishes(const std::filesystem::path& data_dir) {
  std::vector<InterruptedPublish> out;
  std::error_code ec;
  fs::directory_iterator it(data_dir / "sessions", ec);
  // A sessions folder that doesn't exist or can't be read gives an empty list, the same answer as
  // having no interrupted publish.
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;  // the listing cannot go on
    const std::string name = it->path().filename().native();
    // The folder name is passed on as an engagement id, which is text, so a name that isn't valid
    // UTF-8 can't be used.
    if (!base::is_valid_utf8(name)) continue;
    auto opened = command_kit::open_session_manifest<void>(data_dir, name,
                                                           command_kit::MissingManifest<void>::return_value());
    // Under the return_value policy a folder without a manifest is no error but another
    // alternative of the result, so the index must be tested before std::get<0>.
    if (!opened || opened.value().index() != 0) continue;
    auto marked = engagement_state::list_publishing_engagements(std::get<0>(opened.value()));
    if (!marked) continue;
    // The ids come from the manifest's own rows and not from the folder name, and one manifest may
    // add several entries. The non-const reference lets each id be moved out.
    for (auto& [engagement_id, attempts] : marked.value()) out.push_back({std::move(engagement_id), attempts});
  }
  return out;
}

}  // namespace imaging::publish::gallery_publish

base::Result<std::vector<imaging::publish::gallery_publish::GalleryPhotoIdEntry>, std::string>
lib::ArgReader<std::vector<imaging::publish::gallery_publish::GalleryPhotoIdEntry>>::read(const Json& value) {
  using imaging::publish::gallery_publish::GalleryPhotoIdEntry;
  if (!value.is_array()) return base::fail("type must be array, but is " + std::string(value.type_name()));
  std::vector<GalleryPhotoIdEntry> entries;
  entries.reserve(value.size());
  // One bad element fails the whole argument with that element's message, so a command never gets
  // part of a list. An empty array is accepted and gives an empty vector.
  for (const auto& element : value) {
    auto entry = imaging::publish::gallery_publish::gallery_photo_id_entry_from_json(element);
    if (!entry) return base::fail(std::move(entry).error());
    entries.push_back(std::move(entry).value());
  }
  return entries;
}
