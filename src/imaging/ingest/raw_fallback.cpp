/*
 * Decides what becomes of a capture whose rendering failed. Without a rendered sibling it answers
 * with a failure and no row; with one it runs the caller's `process` on that sibling and amends
 * the outcome.
 */
#include "imaging/ingest/raw_fallback.hpp"

#include "base/utf8.hpp"
#include "imaging/ingest/file_job.hpp"
#include "imaging/media/scanner.hpp"
#include "logging/log.hpp"

namespace imaging::ingest {

FileOutcome after_render_failure(const std::filesystem::path& capture, const errors::ImagingError& error,
                                 const std::function<FileOutcome(const std::filesystem::path&)>& process) {
  const std::string reason = "variant render failed: " + error.message();
  auto sibling = media::scanner::rendered_sibling(capture);
  if (!sibling) {
    IngestFailure failure{capture_file_name(capture), reason, std::nullopt};
    // Only this error kind sets a code, and only when there is no sibling.
    if (error.kind() == errors::ImagingErrorKind::RawExtensionMissing)
      failure.code = errors::CommandErrorCode::RawExtensionRequired;
    return FileOutcome{std::nullopt, std::move(failure)};
  }
  LF_WARN("imaging::ingest", "falling back to camera JPEG sibling " + base::display_path(*sibling) +
                                 " for undecodable RAW " + base::display_path(capture));
  // If the sibling fails too, its outcome goes back unchanged and the RAW is named only in the
  // warning above.
  FileOutcome outcome = process(*sibling);
  // The photographer learns that the RAW itself is not in the engagement.
  if (outcome.row && !outcome.failure)
    outcome.failure = IngestFailure{capture_file_name(capture),
                                    reason + "; imported " + capture_file_name(*sibling) + " instead", std::nullopt};
  return outcome;
}

}  // namespace imaging::ingest
