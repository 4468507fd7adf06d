/*
 * Moves the files of rejected photos to the Trash and deletes their manifest rows. Both entry
 * points pick rows by one rejection mark and share a single run, which, when referenced originals
 * are to go too, checks those originals before the first file moves. Each photo then passes the
 * skip checks and a manifest deletion that takes the trashing as a callback. Only a failure on the
 * original counts against a photo; failures on its other files are logged. One summary travels by
 * reference through the run and collects counts, bytes and outcomes, while the corpus engagement
 * takes a separate path that touches no files.
 */
#include "imaging/finalize/cleanup.hpp"

#include <cstdlib>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"
#include "cache/manifest/delete_photo.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "logging/log.hpp"

namespace imaging::finalize::cleanup {
namespace {

namespace fs = std::filesystem;
using cache::manifest::CullDecision;
using cache::manifest::IngestMode;
using cache::manifest::PhotoRow;

constexpr std::string_view k_log_target = "imaging::cleanup";
constexpr std::string_view k_fixtures_guard = "LUMENFOLD_FIXTURES_GUARD";

std::string text(const fs::path& path) { return base::display_path(path); }

// Either mark is enough: a photo with an upload time but no gallery id still counts as published
// and is left alone.
bool is_published(const PhotoRow& row) { return row.gallery_photo_id.has_value() || row.uploaded_at.has_value(); }

// The original's folder cannot be read: no parent at all, or a parent whose
// metadata the system will not give (missing, or its volume unmounted).
bool source_unreachable(const std::string& staging_path) {
  // Only the folder is tested, not the file. An original missing from a readable folder counts as
  // reachable, and its row can still be cleaned up. A bare name such as IMG_1.jpg has an empty
  // parent and counts as unreachable.
  const fs::path parent = fs::path(staging_path).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  const auto status = fs::status(parent, ec);
  return ec || !fs::exists(status);
}

// Plain text search for a whole folder name in either slash style: /a/fixtures/x.jpg matches,
// while /a/my-fixtures/x.jpg and the relative fixtures/x.jpg do not.
bool under_fixtures(std::string_view path) {
  for (const std::string_view marker : {"/fixtures-local/", "/fixtures/", "\\fixtures-local\\", "\\fixtures\\"})
    if (path.find(marker) != std::string_view::npos) return true;
  return false;
}

// The variable's presence decides, not its value, so setting it to 0 also turns the guard on.
// Passing data() works because the view covers a whole literal, which ends in a null character.
bool fixtures_guard_on() { return std::getenv(k_fixtures_guard.data()) != nullptr; }

// The file's size when its metadata can be read (symbolic links followed).
std::optional<std::uint64_t> file_size_of(const fs::path& path) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return std::nullopt;
  const auto size = fs::file_size(path, ec);
  // An entry that exists but whose size cannot be read counts as 0 bytes rather than as absent, so
  // callers still try to trash it.
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

void add_outcome(CleanupSummary& summary, const PhotoRow& row, PhotoOutcome outcome) {
  summary.per_photo.emplace_back(row.id, std::move(outcome));
}

// For photos that were not cleaned up: their outcomes carry the original's path, which the
// outcomes of removed rows leave unset.
PhotoOutcome with_path(PhotoOutcome::Kind kind, const PhotoRow& row) {
  PhotoOutcome outcome;
  outcome.kind = kind;
  outcome.path = row.staging_path;
  return outcome;
}

// A content-named derivative is trashed only when no other engagement
// still references it, and only when that could be established.
bool may_trash_derivative(const std::string& path, const CleanupTools& tools) {
  return tools.shared_derivatives && !tools.shared_derivatives->contains(path);
}

// Picks the mark to filter on. The editor choice also brings in the extra gallery file and is
// handed to the manifest deletion as `editor_variant`.
enum class Selection : std::uint8_t { CullRejected, EditorRejected };

base::Result<CleanupSummary, CleanupError> run_selection(const cache::manifest::Manifest& manifest,
                                                          std::string_view engagement_id, OriginalsPolicy policy,
                                                          Selection selection,
                                                          const std::optional<fs::path>& gallery_src,
                                                          const CleanupTools& tools) {
  auto listed = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!listed) return base::fail(CleanupError{CleanupError::ManifestFailure{std::move(listed).error()}});
  std::vector<PhotoRow> rows;
  for (auto& row : listed.value()) {
    // An unset editor flag counts as not rejected, so such a photo is never selected.
    const bool selected = selection == Selection::EditorRejected ? row.editor_rejected.value_or(false)
                                                                 : row.cull_decision == CullDecision::Rejected;
    if (selected) rows.push_back(std::move(row));
  }
  // Branches off before the preflight and the per-photo loop, so `policy` and `tools` have no
  // effect on this engagement.
  if (engagement_id == k_corpus_engagement_id) return run_seed_dry_run(manifest, engagement_id, rows);

  // Each photo's deletion commits on its own while its files move; the
  // commits need not wait for the disk. A deletion lost to a power cut
  // leaves a row whose files are already in the Trash, which the next
  // cleanup finishes (a missing original is no failure).
  (void)manifest.connection().execute_batch("PRAGMA synchronous = NORMAL");
  CleanupSummary summary;
  summary.total_rejected = rows.size();
  if (policy == OriginalsPolicy::AlsoTrashOriginals) {
    // Under the other policy referenced originals stay where they are and need no check. A failure
    // here ends the run before a file has moved or a row has gone.
    if (auto passed = preflight_originals(rows, tools.probe); !passed) return base::fail(std::move(passed).error());
  }
  const bool editor_variant = selection == Selection::EditorRejected;
  for (const auto& row : rows) {
    std::optional<fs::path> extra;
    // The name is built from the row id, not read from the row, so the file may not exist; the
    // trashing step then passes over it.
    if (editor_variant && gallery_src) extra = *gallery_src / (row.id + ".jpg");
    auto processed = process_rejected_photo(manifest, engagement_id, row, policy, editor_variant, extra, summary, tools);
    // A manifest error stops the run at once. Photos handled earlier stay deleted, and the summary
    // gathered so far is not returned.
    if (!processed) return base::fail(std::move(processed).error());
  }
  const std::string totals = "engagement=" + std::string(engagement_id) + (editor_variant ? " total=" : " rejected=") +
                             std::to_string(summary.total_rejected) + " deleted=" + std::to_string(summary.deleted_count) +
                             " kept_originals=" + std::to_string(summary.kept_original_count) +
                             " published_skipped=" + std::to_string(summary.published_skipped_count) +
                             " bytes_recovered=" + std::to_string(summary.bytes_recovered);
  LF_INFO(k_log_target, (editor_variant ? "editor-rejected cleanup complete: " : "cleanup complete: ") + totals);
  return summary;
}

}  // namespace

// An empty set says that no other engagement refers to a derivative, while no value says that this
// could not be established; callers then keep all thumbnails and previews. The two must not be
// confused, since an empty set permits trashing.
SharedDerivatives derivatives_held_elsewhere(const fs::path& data_dir, std::string_view engagement_id) {
  std::unordered_set<std::string> held;
  const fs::path sessions = data_dir / "sessions";
  std::error_code ec;
  if (!fs::exists(sessions, ec)) return held;
  fs::directory_iterator it(sessions, ec);
  if (ec) return std::nullopt;
  for (const auto& entry : it) {
    // The engagement being cleaned is left out, because its own references would make each of its
    // derivatives look shared and none would be trashed.
    if (entry.path().filename() == fs::path(engagement_id)) continue;
    const fs::path file = entry.path() / "manifest.sqlite";
    if (!fs::exists(file, ec)) continue;
    auto manifest = cache::manifest::Manifest::open(file);
    // One manifest that cannot be opened or listed voids the whole answer: a partial set would
    // present that engagement's derivatives as free to trash.
    if (!manifest) {
      LF_WARN(k_log_target, "cannot read " + text(file) + " (" + manifest.error().message() +
                                "): keeping every thumbnail and preview this run");
      return std::nullopt;
    }
    auto paths = cache::manifest::photos::list_derivative_paths(manifest.value());
    if (!paths) {
      LF_WARN(k_log_target, "cannot read " + text(file) + " (" + paths.error().message() +
                                "): keeping every thumbnail and preview this run");
      return std::nullopt;
    }
    for (auto& path : paths.value()) held.insert(std::move(path));
  }
  return held;
}

base::Result<CleanupSummary, CleanupError> run_cleanup_with_probe(const cache::manifest::Manifest& manifest,
                                                                   std::string_view engagement_id,
                                                                   OriginalsPolicy policy, const CleanupTools& tools) {
  return run_selection(manifest, engagement_id, policy, Selection::CullRejected, std::nullopt, tools);
}

base::Result<CleanupSummary, CleanupError> run_editor_rejected_cleanup_with_probe(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id, OriginalsPolicy policy,
    const fs::path& gallery_src, const CleanupTools& tools) {
  return run_selection(manifest, engagement_id, policy, Selection::EditorRejected, gallery_src, tools);
}

// Drops the rows in one call and leaves the disk alone. Each photo is reported as KeptOriginal, so
// total_rejected and kept_original_count both equal the number of rows passed in, and
// deleted_count is not raised.
base::Result<CleanupSummary, CleanupError> run_seed_dry_run(const cache::manifest::Manifest& manifest,
                                                             std::string_view engagement_id,
                                                             const std::vector<PhotoRow>& rows) {
  CleanupSummary summary;
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) {
    ids.push_back(row.id);
    PhotoOutcome kept;
    kept.kind = PhotoOutcome::Kind::KeptOriginal;
    summary.per_photo.emplace_back(row.id, std::move(kept));
  }
  summary.total_rejected = rows.size();
  summary.kept_original_count = rows.size();
  summary.seed_dry_run = true;
  auto deleted = cache::manifest::photos::delete_photos_by_ids(manifest, engagement_id, ids);
  if (!deleted) return base::fail(CleanupError{CleanupError::ManifestFailure{std::move(deleted).error()}});
  // Taken from the manifest's own report, not from the size of the list.
  summary.manifest_rows_deleted = deleted.value();
  LF_INFO(k_log_target, "seed dry-run: engagement=" + std::string(engagement_id) +
                            " rows_dropped=" + std::to_string(summary.manifest_rows_deleted) + " (no files touched)");
  return summary;
}

// Looks only at referenced originals that are not published. Published ones are skipped later
// anyway, so one on an unplugged drive does not block the run.
base::Result<void, CleanupError> preflight_originals(const std::vector<PhotoRow>& rows,
                                                     const TrashCapabilityProbe& probe) {
  // Points into `rows`, which must stay unchanged while these are in use.
  std::vector<const PhotoRow*> candidates;
  for (const auto& row : rows)
    if (row.ingest_mode == IngestMode::Reference && !is_published(row)) candidates.push_back(&row);
  // All unreachable paths are gathered before failing, so the caller gets the full list at once.
  // The probe further down is asked only when each candidate's folder can be read.
  std::vector<std::string> unreachable;
  for (const auto* row : candidates)
    if (source_unreachable(row->staging_path)) unreachable.push_back(row->staging_path);
  if (!unreachable.empty()) return base::fail(CleanupError{CleanupError::SourceUnmounted{std::move(unreachable)}});
  std::vector<std::string> not_recoverable;
  for (const auto* row : candidates)
    if (!probe.is_recoverable(fs::path(row->staging_path))) not_recoverable.push_back(row->staging_path);
  if (!not_recoverable.empty())
    return base::fail(CleanupError{CleanupError::TrashNotRecoverable{std::move(not_recoverable)}});
  return {};
}

base::Result<void, CleanupError> process_rejected_photo(const cache::manifest::Manifest& manifest,
                                                        std::string_view engagement_id, const PhotoRow& row,
                                                        OriginalsPolicy policy, bool editor_variant,
                                                        const std::optional<fs::path>& extra_file,
                                                        CleanupSummary& summary, const CleanupTools& tools) {
  // Comes before the other checks, so a published photo is refused whatever its ingest mode or the
  // policy.
  if (is_published(row)) {
    ++summary.published_skipped_count;
    LF_WARN(k_log_target, "refusing to trash published photo id=" + row.id +
                              " (gallery_photo_id/uploaded_at set) — preserving row for explicit confirmation");
    add_outcome(summary, row, with_path(PhotoOutcome::Kind::PublishedGallery, row));
    return {};
  }
  // A copied photo loses its staging file under either policy, a referenced one only under
  // AlsoTrashOriginals. When originals are to be kept, a Copy row thus ends as Deleted and a
  // Reference row as KeptOriginal.
  const bool trash_original = row.ingest_mode == IngestMode::Copy || policy == OriginalsPolicy::AlsoTrashOriginals;
  if (trash_original && fixtures_guard_on() && under_fixtures(row.staging_path)) {
    ++summary.protected_fixture_count;
    LF_WARN(k_log_target, "skipping fixture path " + row.staging_path);
    add_outcome(summary, row, with_path(PhotoOutcome::Kind::ProtectedFixture, row));
    return {};
  }
  // Repeats the preflight's test because a volume can go away after it. Without this the original
  // would merely look missing, the trashing step would succeed and the row would be deleted while
  // the file still lies on the absent volume. Here only this photo is skipped and the run goes on.
  if (row.ingest_mode == IngestMode::Reference && trash_original && source_unreachable(row.staging_path)) {
    ++summary.source_unreachable_count;
    add_outcome(summary, row, with_path(PhotoOutcome::Kind::SourceUnreachable, row));
    return {};
  }

  // Filled by the step through a reference and added to the summary only when the row is deleted;
  // after a failed step it is dropped.
  std::uint64_t bytes = 0;
  // Captures locals by reference, so it must not be kept beyond this call.
  const cache::manifest::TrashStep step = [&]() {
    return trash_photo_artifacts(row, trash_original, extra_file, bytes, tools);
  };
  auto deleted =
      cache::manifest::delete_photo::delete_photo_transactional(manifest, engagement_id, row.id, editor_variant, step);
  // Manifest errors end the whole run, whereas a failed move arrives as an outcome below and costs
  // only this photo.
  if (!deleted) return base::fail(CleanupError{CleanupError::ManifestFailure{std::move(deleted).error()}});
  using Outcome = cache::manifest::DeleteOutcome;
  const auto& value = deleted->value;
  // Such a photo gets no counter and no outcome, so the counts in the summary can add up to less
  // than total_rejected.
  if (std::holds_alternative<Outcome::NoLongerMatches>(value)) {
    LF_INFO(k_log_target, "photo " + row.id + " no longer matches cleanup predicate — skipped (row preserved)");
  } else if (const auto* failed = std::get_if<Outcome::TrashFailed>(&value)) {
    ++summary.trash_failed_count;
    PhotoOutcome outcome = with_path(PhotoOutcome::Kind::TrashFailed, row);
    outcome.reason = failed->message;
    add_outcome(summary, row, std::move(outcome));
  } else {
    ++summary.manifest_rows_deleted;
    summary.bytes_recovered = saturating_add(summary.bytes_recovered, bytes);
    PhotoOutcome outcome;
    // KeptOriginal still means that the row is gone. Its thumbnail, preview and edited copies may
    // have been trashed, so the recovered bytes can be above 0.
    outcome.kind = trash_original ? PhotoOutcome::Kind::Deleted : PhotoOutcome::Kind::KeptOriginal;
    outcome.bytes_recovered = bytes;
    ++(trash_original ? summary.deleted_count : summary.kept_original_count);
    add_outcome(summary, row, std::move(outcome));
  }
  return {};
}

base::Result<void, std::string> trash_photo_artifacts(const PhotoRow& row, bool trash_original,
                                                      const std::optional<fs::path>& extra_file, std::uint64_t& bytes,
                                                      const CleanupTools& tools) {
  // The original goes first because its failure is the only one returned: at that moment no other
  // file of the photo has moved. The later moves cannot make the step fail.
  if (trash_original) {
    const fs::path original(row.staging_path);
    if (file_size_of(original)) {
      auto moved = trash_file(original, tools.trash);
      if (!moved) return base::fail(std::move(moved).error());
      bytes = saturating_add(bytes, moved.value());
    }
    // For IMG_1.CR3 this is IMG_1.xmp in the same folder. It is tried even when the original is
    // already missing, and the extension is replaced on a temporary path, not on `original`.
    try_trash_cache_file(fs::path(original).replace_extension("xmp"), bytes, tools.trash);
  }
  // The sharing test covers the thumbnail and the preview only; the extra file and the edited
  // copies below are trashed without it.
  if (may_trash_derivative(row.thumbnail_path, tools)) try_trash_cache_file(row.thumbnail_path, bytes, tools.trash);
  if (may_trash_derivative(row.preview_path, tools)) try_trash_cache_file(row.preview_path, bytes, tools.trash);
  if (extra_file) try_trash_cache_file(*extra_file, bytes, tools.trash);
  // Each of these paths is optional on the row, and an unset one is skipped.
  for (const auto* edited : {&row.edited_jpeg_path, &row.edited_thumbnail_path, &row.edited_preview_path})
    if (*edited) try_trash_cache_file(**edited, bytes, tools.trash);
  return {};
}

// Best effort: an absent file is passed over silently, and a failed move is logged and adds no
// bytes, so the caller carries on with the next file.
void try_trash_cache_file(const fs::path& path, std::uint64_t& bytes, platform::Trash& trash) {
  if (!file_size_of(path)) return;
  auto moved = trash_file(path, trash);
  if (!moved) {
    LF_WARN(k_log_target, "cache trash failed for " + text(path) + ": " + moved.error());
    return;
  }
  bytes = saturating_add(bytes, moved.value());
}

base::Result<std::uint64_t, std::string> trash_file(const fs::path& path, platform::Trash& trash) {
  // Measured before the move, since afterwards nothing is left at `path` to measure. An unreadable
  // size becomes 0 and does not stop the move.
  const std::uint64_t size = file_size_of(path).value_or(0);
  if (auto moved = trash.move_to_trash(path); !moved) return base::fail(std::move(moved).error());
  return size;
}

}  // namespace imaging::finalize::cleanup
