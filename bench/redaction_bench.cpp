// Redaction runs on every log line: these measure one typical line, with and
// without the home in it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "error_redaction/home.hpp"

namespace {

const std::vector<error_redaction::HomeForm>& posix_forms() {
  static const std::vector<error_redaction::HomeForm> forms = {*error_redaction::parse_home("/Users/ana")};
  return forms;
}

// About 200 bytes, shaped like an ingest log line: a time, a target, paths and
// numbers.
const std::string k_line_without_home =
    "2024-05-17T09:41:27.512Z INFO imaging::ingest: copied /Volumes/EOS_DIGITAL/DCIM/100CANON/IMG_0412.CR3 "
    "to /Volumes/Work/staging/eng-7f3a/IMG_0412.CR3 (24.1 MB, sha256 9f2c41d0, 318 ms)";
const std::string k_line_with_home =
    "2024-05-17T09:41:27.512Z INFO imaging::ingest: copied /Volumes/EOS_DIGITAL/DCIM/100CANON/IMG_0412.CR3 "
    "to /Users/ana/Pictures/staging/eng-7f3a/IMG_0412.CR3 (24.1 MB, sha256 9f2c41d0, 318 ms)";

void run(benchmark::State& state, const std::string& line) {
  for (auto _ : state) benchmark::DoNotOptimize(error_redaction::redact_forms(line, posix_forms()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_redact_forms_posix_line_without_home(benchmark::State& state) { run(state, k_line_without_home); }
void BM_redact_forms_posix_line_with_home(benchmark::State& state) { run(state, k_line_with_home); }

BENCHMARK(BM_redact_forms_posix_line_without_home);
BENCHMARK(BM_redact_forms_posix_line_with_home);

}  // namespace
