/*
 * Turns cull events into text lines and writes each to standard error, flushing after every line.
 * Formatting sits in static functions apart from the writing, so a line can be built without
 * printing it.
 */
#include "scratch_cull/stderr_progress_emitter.hpp"

#include <cstdio>

namespace scratch_cull {
namespace {

void write_stderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// With 2 of 5 buckets done, 7 kept, 3 rejected and 1 for review, the line ends in "bucket 2/5 —
// kept=7 rejected=3 review=1" and a newline.
std::string StderrProgressEmitter::progress_line(const imaging::culling::CullProgressEvent& event) {
  return "  [cull] bucket " + std::to_string(event.completed_buckets) + "/" + std::to_string(event.total_buckets) +
         " \u2014 kept=" + std::to_string(event.kept) + " rejected=" + std::to_string(event.rejected) +
         " review=" + std::to_string(event.review) + "\n";
}

std::string StderrProgressEmitter::cancelled_line(const imaging::culling::CullCancelledEvent& event) {
  return "  [cull] cancelled after " + std::to_string(event.completed_buckets) + " buckets\n";
}

void StderrProgressEmitter::progress(const imaging::culling::CullProgressEvent& event) {
  write_stderr(progress_line(event));
}

void StderrProgressEmitter::cancelled(const imaging::culling::CullCancelledEvent& event) {
  write_stderr(cancelled_line(event));
}

}  // namespace scratch_cull
