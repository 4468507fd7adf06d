#pragma once
// Turns the capture list of one import into manifest rows: the per-file work
// runs on a pool made for the import, while the calling thread alone writes
// the manifest through its one connection.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "imaging/ingest/ingest_result.hpp"
#include "imaging/ingest/progress.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::ingest::runner {

/// The work on one capture; runs on several threads at once.
using ProcessFile = std::function<FileOutcome(const std::filesystem::path&)>;

/// Workers of an import's pool: two hardware threads are left to the rest of
/// the application, but never fewer than two workers.
std::size_t worker_count(std::size_t hardware_threads);

/// Hardware threads available to the process; 2 when that cannot be read.
std::size_t available_hardware_threads();

struct RunOptions {
  std::size_t hardware_threads = available_hardware_threads();
  /// False runs the files one after another on the calling thread, as when
  /// the pool cannot be built.
  bool parallel = true;
};

/// Runs `process` over `captures` and records every outcome. Files not yet
/// started when `cancel` is set get no outcome and no event. Never fails.
IngestTally run_parallel_ingest(progress::IngestProgressSink& sink, const std::atomic<bool>& cancel,
                                const cache::manifest::Manifest& manifest,
                                const std::vector<std::filesystem::path>& captures,
                                const std::filesystem::path& destination, const ProcessFile& process,
                                const RunOptions& options = {});

/// Records one outcome: a failure is listed, a row inserted; a row whose id
/// the engagement already holds counts as a duplicate.
void apply_outcome_to_manifest(const cache::manifest::Manifest& manifest, FileOutcome outcome, IngestTally& tally);

}  // namespace imaging::ingest::runner
