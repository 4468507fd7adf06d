/*
 * Runs the per-file work of an import and records what comes of it. In parallel mode a producer
 * thread starts the workers, which claim captures through a shared counter, report progress and
 * send outcomes into the channel; the calling thread meanwhile takes them out and writes the
 * manifest until the channel is closed and empty. Serial mode does the same work file by file on
 * the calling thread, and also steps in when the producer thread cannot be started. Parallel
 * outcomes are recorded as they arrive, so rows and failures need not follow the capture order.
 */
#include "imaging/ingest/runner.hpp"

#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>

#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "base/utf8.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/ingest/file_job.hpp"
#include "imaging/ingest/outcome_channel.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::ingest::runner {
namespace {

namespace fs = std::filesystem;
constexpr const char* k_target = "imaging::ingest";

void emit_progress(progress::IngestProgressSink& sink, std::uint64_t current, std::uint64_t total,
                   std::string filename, const char* stage) {
  sink.emit_event(IngestProgressEvent{current, total, std::move(filename), stage});
}

// The conversion is lossy so that a name that is not UTF-8 still gives text the event can carry as
// JSON.
std::string file_name_or_empty(const fs::path& path) {
  return path.has_filename() ? base::utf8_lossy(path.filename().string()) : std::string();
}

void log_complete(const IngestTally& tally, std::size_t total) {
  LF_INFO(k_target, "ingest complete: " + std::to_string(tally.indexed) + "/" + std::to_string(total) +
                        " files registered (" + std::to_string(tally.skipped_duplicates) + " duplicate, " +
                        std::to_string(tally.failures.size()) + " failed)");
}

void run_serially(progress::IngestProgressSink& sink, const std::atomic<bool>& cancel,
                  const cache::manifest::Manifest& manifest, const std::vector<fs::path>& captures,
                  const ProcessFile& process, IngestTally& tally) {
  const std::size_t total = captures.size();
  for (std::size_t i = 0; i < total; ++i) {
    // Checked between files only, so a file already being processed is finished and recorded.
    if (cancel.load()) {
      LF_INFO(k_target, "ingest cancelled at " + std::to_string(i) + " / " + std::to_string(total));
      break;
    }
    FileOutcome outcome = process(captures[i]);
    emit_progress(sink, i + 1, total, file_name_or_empty(captures[i]), progress::k_stage_done);
    apply_outcome_to_manifest(manifest, std::move(outcome), tally);
  }
}

// What the workers of one parallel run share.
struct SharedRun {
  // The references point at objects of run_parallel_ingest or its caller, which must outlive the
  // workers; joining the producer before returning sees to that.
  progress::IngestProgressSink& sink;
  const std::atomic<bool>& cancel;
  const std::vector<fs::path>& captures;
  const ProcessFile& process;
  OutcomeChannel& channel;
  // Index of the next unclaimed capture; it runs past the end, as a worker stops when its claim
  // finds nothing left.
  std::atomic<std::size_t> next_file{0};
  std::atomic<std::uint64_t> finished{0};
  std::atomic<bool> panicked{false};
};

// Claims one index at a time, so no two workers get the same capture and a slow file holds up one
// worker only. An exception ends this worker and sets the flag; the file it was processing gets no
// outcome, while other workers go on claiming the rest.
void work_through(SharedRun& run) {
  const std::size_t total = run.captures.size();
  try {
    for (std::size_t i = run.next_file.fetch_add(1); i < total; i = run.next_file.fetch_add(1)) {
      if (run.cancel.load()) continue;  // unstarted files get no outcome
      FileOutcome outcome = run.process(run.captures[i]);
      const std::uint64_t current = run.finished.fetch_add(1) + 1;
      emit_progress(run.sink, current, total, file_name_or_empty(run.captures[i]), progress::k_stage_done);
      run.channel.send(std::move(outcome));
    }
  } catch (...) {
    run.panicked.store(true);
  }
}

// Starts the pool's workers, waits for all of them and closes the channel.
// A worker that cannot be started leaves its share to the others; with none
// at all the producer does the work itself.
void produce(SharedRun& run, std::size_t workers) {
  std::vector<std::thread> pool;
  for (std::size_t i = 0; i < workers; ++i) {
    try {
      pool.emplace_back([&run, i] {
        const std::string name = "ingest-" + std::to_string(i);
        pthread_setname_np(pthread_self(), name.c_str());
        work_through(run);
      });
    } catch (const std::system_error& error) {
      LF_WARN(k_target, "ingest worker " + std::to_string(i) + " could not be started: " + error.what());
      break;
    }
  }
  if (pool.empty()) work_through(run);
  for (auto& worker : pool) worker.join();
  // Only after the joins: once closed, an empty channel ends the receiver, and an outcome sent
  // later would never be recorded.
  run.channel.close();
}

}  // namespace

std::size_t worker_count(std::size_t hardware_threads) {
  // For example, 8 hardware threads give 6 workers, 5 give 3, and 4 or fewer give 2.
  return hardware_threads > 4 ? hardware_threads - 2 : 2;
}

std::size_t available_hardware_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask is asked first because it can be narrower than the machine: pinned to 4 of
  // 16 CPUs, this gives 4.
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const unsigned reported = std::thread::hardware_concurrency();
  return reported > 0 ? reported : 2;
}

IngestTally run_parallel_ingest(progress::IngestProgressSink& sink, const std::atomic<bool>& cancel,
                                const cache::manifest::Manifest& manifest, const std::vector<fs::path>& captures,
                                const fs::path& destination, const ProcessFile& process, const RunOptions& options) {
  const std::string destination_text =
      base::is_valid_utf8(destination.string()) ? destination.string() : std::string("-");
  auto timed = timing::scope(destination_text, "ingest.pipeline_total");
  const std::size_t total = captures.size();
  LF_INFO(k_target, "ingesting " + std::to_string(total) + " files into " + base::display_path(destination));
  // Sent even for an empty import, with a total of 0.
  emit_progress(sink, 0, total, std::string(), progress::k_stage_indexing);

  IngestTally tally;
  if (total == 0) return tally;

  if (!options.parallel) {
    run_serially(sink, cancel, manifest, captures, process, tally);
    log_complete(tally, total);
    return tally;
  }

  OutcomeChannel channel;
  SharedRun run{sink, cancel, captures, process, channel};
  std::thread producer;
  try {
    producer = std::thread([&run, workers = worker_count(options.hardware_threads)] { produce(run, workers); });
  } catch (const std::system_error& error) {
    LF_WARN(k_target, std::string("ingest worker pool cannot be built (") + error.what() +
                          "); processing the files serially");
    // No file has been touched yet, so starting from the first one processes nothing twice.
    run_serially(sink, cancel, manifest, captures, process, tally);
    log_complete(tally, total);
    return tally;
  }
  while (auto outcome = channel.receive()) apply_outcome_to_manifest(manifest, std::move(*outcome), tally);
  producer.join();
  if (run.panicked.load()) LF_ERROR(k_target, "ingest worker pool panicked");
  log_complete(tally, total);
  return tally;
}

// Failure and row are handled independently: a RAW replaced by its camera JPEG adds one failure
// and, once inserted, one indexed photo, so the totals can add up to more than the number of
// files.
void apply_outcome_to_manifest(const cache::manifest::Manifest& manifest, FileOutcome outcome, IngestTally& tally) {
  if (outcome.failure) tally.failures.push_back(std::move(*outcome.failure));
  if (!outcome.row) return;
  const auto& row = *outcome.row;
  auto inserted = [&] {
    auto timed = timing::scope(row.id, "ingest.manifest_insert");
    return cache::manifest::photos::insert_photo(manifest, row);
  }();
  if (inserted) {
    tally.inserted.push_back(row.id);
    ++tally.indexed;
    return;
  }
  const auto* sqlite = inserted.error().sqlite_source();
  // A constraint violation counts as a duplicate; every other insert error becomes a failure
  // below.
  if (sqlite && sqlite->kind == errors::SqliteErrorKind::Engine && sqlite->primary_code() == SQLITE_CONSTRAINT) {
    LF_INFO(k_target, "duplicate content skipped for " + row.staging_path + " (" + row.id + ")");
    ++tally.skipped_duplicates;
    return;
  }
  const std::string message = inserted.error().message();
  LF_WARN(k_target, "manifest insert failed for " + row.staging_path + " (" + row.id + "): " + message);
  tally.failures.push_back(
      IngestFailure{capture_file_name(fs::path(row.staging_path)), "manifest insert failed: " + message, std::nullopt});
}

}  // namespace imaging::ingest::runner
