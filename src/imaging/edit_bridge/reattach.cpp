/*
 * Brings edited JPEGs from the inbox back to the photos they were exported from.
 * resolve_engagement turns a path into an engagement id and its edited folder, the two values
 * handle_inbox_jpeg needs. That function matches the file's stem against the manifest, takes the
 * bytes, settles on one photo and compares the bytes with the stored copy. A new edit is copied
 * first, then its path and status are recorded, and variants are rendered last. An edit already
 * stored is either skipped or has its unfinished manifest fields completed.
 */
#include "imaging/edit_bridge/reattach.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "base/utf8.hpp"
#include "cache/manifest/editor_fields.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/session_path.hpp"
#include "command_kit/manifest_policy.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/edit_bridge/edited_copy.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/inbox_intake.hpp"
#include "imaging/media/exif/container.hpp"
#include "imaging/media/raw_decode/exif_raw.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::edit_bridge::reattach {
namespace {

namespace fs = std::filesystem;
namespace manifest = cache::manifest;
using errors::ImagingError;
using manifest::PhotoRow;
using manifest::PhotoStatus;
using Clock = std::chrono::steady_clock;

constexpr std::string_view k_target = "imaging::edit_bridge";

std::string ms_since(Clock::time_point start) {
  return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// System errors in the bridge's own form ("... (os error N)").
ImagingError io_error_of(const base::IoError& error) {
  // An error without a system code is wrapped as it is.
  return error.code ? ImagingError(io_error(error.code)) : ImagingError(error);
}

// Only ASCII letters are folded; the bytes of other UTF-8 characters are compared exactly, so "É"
// and "é" stay different.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because this form of std::equal reads as many characters
  // from `b` as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

std::optional<std::string> camera_serial_of(std::span<const std::uint8_t> bytes) {
  const auto parsed = media::exif::read_container(bytes);
  if (!parsed) return std::nullopt;
  return media::raw_decode::record_from(media::raw_decode::ExifRaw::from_exif(parsed.value()).finish()).camera_serial;
}

BridgeInboxEvent event_for(std::string_view engagement_id, const fs::path& path, std::string kind,
                           std::optional<std::string> photo_id) {
  return {std::string(engagement_id), base::utf8_lossy(path.filename().native()), std::move(kind), std::move(photo_id)};
}

// The measurements shared by every log line after the lookup.
struct Steps {
  // The clock starts when the object is constructed, so it has to be created before the first step
  // that is to be measured.
  Clock::time_point start = Clock::now();
  std::string open_ms, lookup_ms, sha_ms, dedup_ms;
  std::size_t rows = 0, cand = 0;

  // The parenthesis is left open so that further measurements can follow; each log line closes it
  // itself.
  std::string head() const {
    return "(open=" + open_ms + "ms lookup=" + lookup_ms + "ms[rows=" + std::to_string(rows) +
           " cand=" + std::to_string(cand) + "]";
  }
  std::string hashed() const { return head() + " sha=" + sha_ms + "ms dedup=" + dedup_ms + "ms"; }
};

}  // namespace

void emit_inbox_processing(InboxEventSink& sink, std::string_view engagement_id, const fs::path& path,
                           std::string_view photo_id) {
  sink.emit_event(event_for(engagement_id, path, "processing", std::string(photo_id)));
}

// Compares whole path components without looking at the disk: with root "/in/", "/in/E1/a.jpg"
// gives "E1", while "/in2/E1/a.jpg" gives none. The edited folder is created as a side effect, and
// a failure to create it also gives none.
std::optional<EngagementFolder> resolve_engagement(const InboxWatchCtx& ctx, const fs::path& path) {
  auto at = path.begin();
  for (const auto& part : ctx.inbox_root) {
    if (part.empty()) continue;  // a trailing separator
    if (at == path.end() || *at != part) return std::nullopt;
    ++at;
  }
  if (at == path.end()) return std::nullopt;
  const std::string id = at->native();
  if (!cache::session_path::is_valid_engagement_id(id)) return std::nullopt;
  auto edited = ctx.app_data / "edited" / id;
  std::error_code error;
  fs::create_directories(edited, error);
  if (error) return std::nullopt;
  return EngagementFolder{id, std::move(edited)};
}

// A row that was never sent is excluded even if it holds an export name. Edited rows still match,
// so a photo can be edited and returned more than once.
bool matches_export_stem(const PhotoRow& row, std::string_view stem) {
  return row.status != PhotoStatus::Ingested && row.export_filename &&
         equal_ignoring_ascii_case(*row.export_filename, stem);
}

// The first row with the same camera serial wins. If there is no serial, or no row has it, the row
// with the smallest capture time is taken, and the stable sort keeps the given order among equal
// times. The result is empty only for an empty list.
std::optional<PhotoRow> disambiguate_by_serial(std::vector<PhotoRow> candidates,
                                               const std::optional<std::string>& serial) {
  if (serial) {
    for (auto& row : candidates)
      if (row.camera_serial == serial) return std::move(row);
  }
  if (candidates.empty()) return std::nullopt;
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const PhotoRow& a, const PhotoRow& b) { return a.capture_time < b.capture_time; });
  return std::move(candidates.front());
}

base::Result<void, ImagingError> apply_edited_variants(const manifest::Manifest& opened, std::string_view photo_id,
                                                       const fs::path& copy, std::optional<std::string> copy_sha,
                                                       const InboxWatchCtx& ctx) {
  // A caller that already knows the copy's hash passes it to spare a second read of the file.
  if (!copy_sha) {
    auto sha = hashing::sha256_file(copy);
    if (!sha) return base::fail(io_error_of(sha.error()));
    copy_sha = std::move(sha).value();
  }
  const auto start = Clock::now();
  // Declared outside the timing scope, with a placeholder value, so that the result outlives the
  // scope that measures only the rendering.
  base::Result<ingest::variants::VariantPaths, ImagingError> rendered = ingest::variants::VariantPaths{};
  {
    const auto timed = timing::scope(photo_id, "bridge.render_variants");
    rendered = ingest::variants::render_variants(copy, *copy_sha, ctx.variants.thumbnails, ctx.variants.previews,
                                                 ctx.decoding);
  }
  if (!rendered) return base::fail(std::move(rendered).error());
  LF_INFO(k_target, "render_variants for " + std::string(photo_id) + " in " + ms_since(start) + "ms");
  // Both paths are stored only after rendering has succeeded, so a failed render leaves the row's
  // variant paths as they were.
  if (auto stored = manifest::editor_fields::set_edited_variant_paths(
          opened, photo_id, base::display_path(rendered.value().thumbnail), base::display_path(rendered.value().preview));
      !stored)
    return base::fail(ImagingError(std::move(stored).error()));
  return {};
}

// Success covers more than a stored edit: a missing manifest, an unusable or unmatched stem, an
// edit not taken and an unchanged file also return it. Errors from opening or querying the
// manifest, taking the file, copying it or recording its path and status are returned; variant
// failures are only logged.
base::Result<void, ImagingError> handle_inbox_jpeg(const InboxWatchCtx& ctx, InboxEventSink& sink,
                                                   std::string_view engagement_id, const fs::path& edited_folder,
                                                   const fs::path& path, InboxFileMemory& memory) {
  Steps steps;
  auto opened = command_kit::open_session_manifest<void>(ctx.app_data, engagement_id,
                                                          command_kit::MissingManifest<void>::return_value());
  if (!opened) return base::fail(ImagingError(std::move(opened).error()));
  // Alternative 0 holds the open manifest; any other means that the session has none.
  if (opened.value().index() != 0) {
    LF_DEBUG(k_target, "inbox JPEG for " + std::string(engagement_id) + " has no session manifest; skipping");
    return {};
  }
  const auto& session = std::get<0>(opened.value());
  steps.open_ms = ms_since(steps.start);

  // "Smith-001.jpg" gives "Smith-001". An empty or non-UTF-8 stem ends the work without an event.
  const std::string stem_native = path.stem().native();
  if (stem_native.empty() || !base::is_valid_utf8(stem_native)) return {};
  const std::string stem = stem_native;
  const auto display = base::display_path(path);

  const auto lookup_start = Clock::now();
  auto found = manifest::photos::get_by_export_filename(session, engagement_id, stem);
  if (!found) return base::fail(ImagingError(std::move(found).error()));
  std::vector<PhotoRow> candidates;
  for (auto& row : found.value())
    if (matches_export_stem(row, stem)) candidates.push_back(std::move(row));
  // Moving rows out leaves the vector's size unchanged, so this is still the number of rows the
  // query returned.
  steps.rows = found.value().size();
  steps.cand = candidates.size();
  steps.lookup_ms = ms_since(lookup_start);

  // Decided before the file is taken, so an unmatched JPEG is not read here.
  if (candidates.empty()) {
    LF_WARN(k_target, "no manifest row matches export stem '" + stem + "' for " + display);
    LF_INFO(k_target, "unmatched " + stem + " in " + ms_since(steps.start) + "ms " + steps.head() + ")");
    sink.emit_event(event_for(engagement_id, path, "unmatched", std::nullopt));
    return {};
  }
  // Read once, from the descriptor that was checked, and decoded whole:
  // everything below works on these bytes, never on the path again.
  auto taken = inbox_intake::take_edit(ctx.inbox_root, path, memory);
  if (!taken) return base::fail(std::move(taken).error());
  if (!taken.value()) return {};
  const auto& edit = *taken.value();

  std::optional<PhotoRow> chosen;
  // A single candidate is accepted without reading its EXIF, so a differing camera serial does not
  // matter then. With several, the list is not empty and a row is certain to be chosen, which the
  // dereference below relies on.
  if (candidates.size() == 1) {
    chosen = std::move(candidates.front());
  } else {
    // Edited images are rendered files: their EXIF is read as ingest reads
    // a JPEG's, which gives the serial text ingest stored.
    chosen = disambiguate_by_serial(std::move(candidates), camera_serial_of(edit.bytes));
  }
  const PhotoRow& photo = *chosen;
  // Named by photo id rather than stem, so each photo has one edited file and a later edit is
  // compared with the copy at the same path.
  const auto target = edited_folder / (photo.id + ".jpg");
  const auto target_text = base::display_path(target);

  const auto sha_start = Clock::now();
  std::string sha;
  {
    const auto timed = timing::scope(photo.id, "bridge.inbox_sha");
    sha = hashing::sha256_hex(edit.bytes);
  }
  steps.sha_ms = ms_since(sha_start);
  const auto dedup_start = Clock::now();
  const bool same = edited_copy::is_copy_of(target, sha);
  steps.dedup_ms = ms_since(dedup_start);

  if (same) {
    // The copy is placed before the manifest is updated, so an interrupted run can leave the right
    // file with an incomplete row. A resend has a similar effect: it sets the status back to
    // ExportedForEditor, so the same edit arriving again must restore Edited rather than be
    // skipped.
    const bool stranded = photo.status == PhotoStatus::ExportedForEditor || !photo.edited_jpeg_path ||
                          !photo.edited_thumbnail_path || !photo.edited_preview_path;
    if (!stranded) {
      LF_INFO(k_target, "inbox JPEG for " + photo.id + " unchanged (sha " + sha.substr(0, 12) +
                            "); skipped reattach in " + ms_since(steps.start) + "ms " + steps.hashed() + ")");
      return {};
    }
    emit_inbox_processing(sink, engagement_id, path, photo.id);
    if (auto set = manifest::editor_fields::set_edited_jpeg_path(session, photo.id, target); !set)
      return base::fail(ImagingError(std::move(set).error()));
    if (auto set = manifest::photos::update_status(session, photo.id, PhotoStatus::Edited); !set)
      return base::fail(ImagingError(std::move(set).error()));
    // Variants are rendered only if a path is missing. The hash is left out, so it is computed
    // from the stored copy. A failed render leaves the row incomplete, and the next arrival of the
    // same JPEG tries again.
    if (!photo.edited_thumbnail_path || !photo.edited_preview_path) {
      if (auto applied = apply_edited_variants(session, photo.id, target, std::nullopt, ctx); !applied)
        LF_WARN(k_target, "edited variant generation failed during reconcile for " + target_text + " (" + photo.id +
                              "): " + applied.error().message() + "; gallery will fall back to original variants");
    }
    sink.emit_event(event_for(engagement_id, path, "reattached", photo.id));
    LF_INFO(k_target, "reconciled stranded edit " + stem + " -> " + photo.id + " (status was " +
                          std::string(manifest::debug_name(photo.status)) + ") in " + ms_since(steps.start) + "ms " +
                          steps.hashed() + ")");
    return {};
  }

  // Sent before the copying and rendering, so listeners learn of the work while it is still
  // running.
  emit_inbox_processing(sink, engagement_id, path, photo.id);
  auto mark = Clock::now();
  std::optional<std::string> copy_sha;
  {
    const auto timed = timing::scope(photo.id, "bridge.fs_copy");
    // The file must be in place before its path is recorded; otherwise a failed copy could leave
    // the row pointing at a file that does not exist.
    auto placed = edited_copy::place_edited_copy(edit.bytes, sha, edit.checked, target);
    if (!placed) return base::fail(std::move(placed).error());
    copy_sha = std::move(placed).value().copy_sha;
  }
  const auto copy_ms = ms_since(mark);
  mark = Clock::now();
  if (auto set = manifest::editor_fields::set_edited_jpeg_path(session, photo.id, target); !set)
    return base::fail(ImagingError(std::move(set).error()));
  const auto set_path_ms = ms_since(mark);
  mark = Clock::now();
  if (auto set = manifest::photos::update_status(session, photo.id, PhotoStatus::Edited); !set)
    return base::fail(ImagingError(std::move(set).error()));
  const auto status_ms = ms_since(mark);
  mark = Clock::now();
  {
    const auto timed = timing::scope(photo.id, "bridge.apply_edited_variants");
    // Path and status are already stored, so a failure here does not undo the reattachment.
    if (auto applied = apply_edited_variants(session, photo.id, target, copy_sha, ctx); !applied)
      LF_WARN(k_target, "edited variant generation failed for " + target_text + " (" + photo.id +
                            "): " + applied.error().message() + "; gallery will fall back to original variants");
  }
  const auto variants_ms = ms_since(mark);
  // Emitted after the manifest updates, so a listener that reads the row on this event finds the
  // new path and status.
  sink.emit_event(event_for(engagement_id, path, "reattached", photo.id));
  LF_INFO(k_target, "reattached " + stem + " -> " + photo.id + " in " + ms_since(steps.start) + "ms " +
                        steps.hashed() + " copy=" + copy_ms + "ms set_path=" + set_path_ms + "ms status=" + status_ms +
                        "ms variants=" + variants_ms + "ms)");
  return {};
}

}  // namespace imaging::edit_bridge::reattach
