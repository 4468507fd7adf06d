/*
 * Carries one capture through a reference import: check that its path can be stored, hash the
 * source, render thumbnails and previews under the job's folders, then build the row. A bad path
 * or a failed hash ends the work with a warning and a failure in place of a row. A failed
 * rendering is handed to after_render_failure, which may still yield a row from a sibling.
 */
#include "imaging/ingest/reference.hpp"

#include "base/utf8.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/ingest/raw_fallback.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::ingest::reference {

FileOutcome process_one_reference_file(const std::filesystem::path& capture, const FileJob& job) {
  const std::string file_name = capture_file_name(capture);
  auto total = timing::scope(file_name, "ingest.reference_total");
  // The row records the source's own path as text: a path that is not UTF-8
  // would be stored altered and name no file.
  if (!base::is_valid_utf8(capture.string())) {
    LF_WARN("imaging::ingest", "path is not valid UTF-8, not referenced: " + base::display_path(capture));
    return FileOutcome{std::nullopt,
                       IngestFailure{file_name, "path is not valid UTF-8: copy this file instead", std::nullopt}};
  }

  // Called at once, so this timer covers the hashing alone and stops before rendering starts.
  auto hashed = [&] {
    auto timed = timing::scope(file_name, "ingest.reference_sha");
    return hashing::sha256_file(capture);
  }();
  if (!hashed) {
    const errors::ImagingError error(hashed.error());
    LF_WARN("imaging::ingest", "content hash failed for " + base::display_path(capture) + ": " + error.message());
    return FileOutcome{std::nullopt, IngestFailure{file_name, "content hash failed: " + error.message(), std::nullopt}};
  }
  const std::string& sha256 = hashed.value();

  auto rendered = variants::render_variants(capture, sha256, job.thumbnails, job.previews, job.decoding);
  if (rendered)
    return FileOutcome{
        build_manifest_row(job, sha256, capture, rendered.value(), cache::manifest::IngestMode::Reference),
        std::nullopt};

  LF_WARN("imaging::ingest",
          "variant render failed for " + base::display_path(capture) + ": " + rendered.error().message());
  // The sibling goes through every step again as a capture of its own, so its row is built from
  // its own hash and path.
  return after_render_failure(capture, rendered.error(), [&](const std::filesystem::path& sibling) {
    return process_one_reference_file(sibling, job);
  });
}

}  // namespace imaging::ingest::reference
