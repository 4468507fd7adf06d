/*
 * Takes one capture through copy mode: copy and hash it into staging, render its variants from the
 * staged copy, then build its manifest row. A failed copy ends the work at once, while a failed
 * render first removes the new copy and then leaves the outcome to the raw fallback.
 */
#include "imaging/ingest/copy.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.hpp"
#include "imaging/ingest/raw_fallback.hpp"
#include "imaging/ingest/staged_copy.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::ingest::copy {

FileOutcome process_one_file(const std::filesystem::path& capture, const FileJob& job) {
  const std::string file_name = capture_file_name(capture);
  auto total = timing::scope(file_name, "ingest.process_one_file_total");

  // The lambda is called on the spot so that the copy's timer ends with the copy; rendering below
  // is timed the same way, under the hash.
  base::Result<staged_copy::StagedFile, errors::ImagingError> staged = [&] {
    auto timed = timing::scope(file_name, "ingest.copy_sha");
    return staged_copy::stage_copy(capture, job.staging_folder, file_name);
  }();
  if (!staged) {
    LF_WARN("imaging::ingest", "copy failed for " + base::display_path(capture) + ": " + staged.error().message());
    return FileOutcome{std::nullopt, IngestFailure{file_name, "copy failed: " + staged.error().message(), std::nullopt}};
  }
  const auto& copy = staged.value();

  auto rendered = [&] {
    auto timed = timing::scope(copy.sha256, "ingest.render_variants");
    return variants::render_variants(copy.path, copy.sha256, job.thumbnails, job.previews, job.decoding);
  }();
  if (rendered)
    return FileOutcome{build_manifest_row(job, copy.sha256, copy.path, rendered.value(), cache::manifest::IngestMode::Copy),
                       std::nullopt};

  LF_WARN("imaging::ingest",
          "variant render failed for " + base::display_path(copy.path) + ": " + rendered.error().message());
  // Only a copy made by this call is removed. One that was already in staging may belong to an
  // earlier import's row, so it stays.
  if (copy.newly_created && ::unlink(copy.path.c_str()) != 0)
    LF_WARN("imaging::ingest", "failed to clean up orphaned staging file " + base::display_path(copy.path) + ": " +
                                   std::strerror(errno));
  // The callback runs this whole function again on a sibling file with the same job, so a sibling
  // is copied, hashed and rendered like any other capture.
  return after_render_failure(capture, rendered.error(),
                              [&](const std::filesystem::path& sibling) { return process_one_file(sibling, job); });
}

}  // namespace imaging::ingest::copy
