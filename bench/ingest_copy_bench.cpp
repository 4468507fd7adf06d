// A copy-mode import with rendering stubbed (copy, hash, sync, rows) beside
// `cp -r`, `sha256sum` of the copies and `sync -f` on the same generated card,
// on the build disk and on /dev/shm.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "imaging/ingest/file_job.hpp"
#include "imaging/ingest/import_steps.hpp"
#include "imaging/ingest/runner.hpp"
#include "imaging/ingest/staged_copy.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
namespace ingest = imaging::ingest;

// 300 files of 8 MiB come to about 2.5 GB for the card, and the copy under test needs as much
// again on the same disk.
constexpr int k_files = 300;
constexpr std::uint64_t k_file_bytes = 8ull << 20;

// The card: `k_files` files of pseudo-random bytes, written once per folder.
fs::path cached_card(const fs::path& base) {
  const fs::path card = base / "card";
  fs::create_directories(card);
  // The generator runs on from file to file, so contents and hashes differ. Files of the right
  // size are skipped without drawing numbers, so a card that is completed later holds other bytes
  // than one written in one go.
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> block(k_file_bytes / 8);
  for (int i = 0; i < k_files; ++i) {
    const fs::path file = card / ("IMG_" + std::to_string(1000 + i) + ".JPG");
    std::error_code ec;
    if (fs::file_size(file, ec) == k_file_bytes) continue;
    for (auto& w : block) w = rng();
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(k_file_bytes));
  }
  return card;
}

// Takes the progress events the import requires a sink for and drops them, which keeps reporting
// cost out of the timing.
class NullSink : public ingest::progress::IngestProgressSink {
 public:
  void emit_event(const ingest::IngestProgressEvent&) override {}
};

void run_copy_import(benchmark::State& state, const fs::path& base) {
  const fs::path card = cached_card(base);
  const fs::path dst = base / "dst";
  // The destination must be gone before `cp -r`: if it existed, the card would land in a subfolder
  // of it and sha256sum would be handed a directory instead of the files.
  const std::string reference_command = "rm -rf '" + dst.string() + "' && cp -r '" + card.string() + "' '" +
                                        dst.string() + "' && sha256sum '" + dst.string() + "'/* >/dev/null && sync -f '" +
                                        dst.string() + "'";
  const double reference = bench::median_seconds(reference_command, 3);
  // Comes before the check so that the reference copy is removed even when the command failed, and
  // its space is free for our import.
  fs::remove_all(dst);
  if (reference == 0) return state.SkipWithError("reference command failed");

  std::vector<fs::path> captures;
  // The names must follow the pattern in cached_card, IMG_1000.JPG to IMG_1299.JPG.
  for (int i = 0; i < k_files; ++i) captures.push_back(card / ("IMG_" + std::to_string(1000 + i) + ".JPG"));
  std::vector<double> ours;
  for (auto _ : state) {
    const fs::path data = base / "data";
    // Each iteration starts from an empty data folder, so no copies or manifest rows are left from
    // the one before. This setup runs before the clock starts and stays out of our median, though
    // the library's own time includes it.
    fs::remove_all(data);
    ingest::FileJob job{"eng-1", data / "staging" / "eng-1", data / "thumbnails", data / "previews", std::nullopt, {}};
    fs::create_directories(job.staging_folder);
    auto manifest = ingest::import_steps::open_manifest(data, "eng-1");
    if (!manifest) return state.SkipWithError("manifest");
    NullSink sink;
    std::atomic<bool> cancel{false};
    const auto start = Clock::now();
    // The callback does one file's work: stage_copy yields the path and hash, and
    // build_manifest_row turns them into a row. An outcome carries either a row or a failure, with
    // the other left empty.
    const auto tally = ingest::runner::run_parallel_ingest(
        sink, cancel, manifest.value(), captures, job.staging_folder, [&job](const fs::path& capture) {
          auto staged = ingest::staged_copy::stage_copy(capture, job.staging_folder, ingest::capture_file_name(capture));
          if (!staged) return ingest::FileOutcome{std::nullopt, ingest::IngestFailure{"x", staged.error().message(), {}}};
          // Paths for the row only; this callback renders nothing to them. All files share the
          // same two names.
          const ingest::variants::VariantPaths stub{job.thumbnails / "t.jpg", job.previews / "p.jpg"};
          return ingest::FileOutcome{ingest::build_manifest_row(job, staged->sha256, staged->path, stub,
                                                                cache::manifest::IngestMode::Copy),
                                     std::nullopt};
        });
    ours.push_back(bench::seconds_since(start));
    // An import that lost files would look faster than it is, so anything short of 300 indexed
    // rows ends the benchmark with an error.
    if (tally.indexed != static_cast<std::uint64_t>(k_files)) return state.SkipWithError("not every file indexed");
  }
  fs::remove_all(base / "data");
  std::sort(ours.begin(), ours.end());
  // The middle of three sorted times, index 1.
  const double median = ours[ours.size() / 2];
  const double bytes = static_cast<double>(k_files) * static_cast<double>(k_file_bytes);
  state.counters["MB_per_s"] = bytes / median / 1e6;
  state.counters["cp_sha256sum_sync_MB_per_s"] = bytes / reference / 1e6;
  state.counters["speed_vs_reference"] = reference / median;  // above 1.0 = faster
}

// The card stays in the cache folder, so later runs skip generating it.
void BM_ingest_copy_build_disk(benchmark::State& state) { run_copy_import(state, bench::cache_dir("ingest")); }
void BM_ingest_copy_dev_shm(benchmark::State& state) {
  if (!fs::is_directory("/dev/shm")) return state.SkipWithError("no /dev/shm");
  const fs::path base = "/dev/shm/lf-bench-ingest";
  run_copy_import(state, base);
  // /dev/shm is backed by memory, so the card is deleted here as well and has to be generated
  // again next time.
  fs::remove_all(base);
}

}  // namespace

// Copying, hashing and syncing wait on the disk and may use other threads, so wall time is what
// counts.
BENCHMARK(BM_ingest_copy_build_disk)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ingest_copy_dev_shm)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
