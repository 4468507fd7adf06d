// The rejected-photo cleanup of 1,000 copy-mode photos (original, sidecar,
// thumbnail, preview each) into the freedesktop Trash, beside the tools a
// script would use for the same work in the same run: `gio trash` on the same
// files plus the sqlite3 shell deleting the same rows, one transaction each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/finalize/cleanup.hpp"
#include "platform/linux/gio_trash.hpp"

namespace {

namespace fs = std::filesystem;
using namespace cache::manifest;
using bench::Clock;
using bench::seconds_since;

constexpr int k_photos = 1000;
constexpr const char* k_engagement = "bench-cleanup";

// Under the home folder: GIO puts a file into the home Trash only when it is
// on the home folder's volume, and refuses memory file systems (/dev/shm).
fs::path root() { return fs::path(bench::cache_dir("cleanup-run")); }

// The Trash of this run lives beside the files, on the same file system, so
// both sides move files by renaming; set before GIO first reads it.
void use_bench_trash() {
  static const bool set = [] {
    fs::create_directories(root() / "data-home");
    return ::setenv("XDG_DATA_HOME", (root() / "data-home").c_str(), 1) == 0;
  }();
  (void)set;
}

// A fresh engagement of rejected photos with their four files each; returns
// the manifest path and lists every file.
fs::path make_engagement(std::vector<std::string>& files) {
  const fs::path dir = root() / "engagement";
  fs::remove_all(dir);
  fs::remove_all(root() / "data-home" / "Trash");
  fs::create_directories(dir / "staging");
  fs::create_directories(dir / "thumbnails");
  fs::create_directories(dir / "previews");
  const fs::path db = dir / "manifest.sqlite";
  auto manifest = Manifest::open(db);
  if (!manifest) std::abort();
  const std::string original_bytes(24 * 1024, 'r'), small(2 * 1024, 't');
  for (int i = 0; i < k_photos; ++i) {
    const std::string id = "photo-" + std::to_string(i);
    const fs::path original = dir / "staging" / (id + ".CR3");
    const fs::path sidecar = dir / "staging" / (id + ".xmp");
    const fs::path thumb = dir / "thumbnails" / (id + ".jpg");
    const fs::path preview = dir / "previews" / (id + ".jpg");
    std::ofstream(original, std::ios::binary) << original_bytes;
    std::ofstream(sidecar, std::ios::binary) << "<x:xmpmeta/>";
    std::ofstream(thumb, std::ios::binary) << small;
    std::ofstream(preview, std::ios::binary) << small;
    for (const auto* f : {&original, &sidecar, &thumb, &preview}) files.push_back(f->string());
    const NewPhotoRow row{id,           k_engagement,   original.string(), thumb.string(), preview.string(),
                          "2024-05-01T10:00:00Z", std::nullopt, "{}", std::nullopt, IngestMode::Copy};
    if (!photos::insert_photo(*manifest, row)) std::abort();
  }
  if (!manifest->connection().execute_batch("UPDATE photos SET cull_decision = 'rejected'")) std::abort();
  // The new files reach the disk before either side starts, so that neither
  // pays for writing the fixture.
  ::sync();
  return db;
}

double reference_seconds() {
  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    std::vector<std::string> files;
    const fs::path db = make_engagement(files);
    const fs::path list = root() / "files.txt";
    const fs::path script = root() / "delete.sql";
    {
      std::ofstream out(list);
      for (const auto& f : files) out << f << '\0';
      std::ofstream sql(script);
      for (int i = 0; i < k_photos; ++i)
        sql << "BEGIN; DELETE FROM photos WHERE engagement_id = '" << k_engagement << "' AND id = 'photo-" << i
            << "' AND cull_decision = 'rejected'; COMMIT;\n";
    }
    const std::string command = "XDG_DATA_HOME=" + (root() / "data-home").string() + " xargs -0 -n 1000 gio trash < " +
                                list.string() + " && sqlite3 " + db.string() + " < " + script.string();
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) return 0;
    runs.push_back(seconds_since(start));
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

void BM_cleanup_rejected_photos(benchmark::State& state) {
  use_bench_trash();
  static const double reference = reference_seconds();
  if (reference == 0) return state.SkipWithError("reference command failed");
  platform::linux::GioTrash trash;
  const platform::FixedMountedVolumes volumes({});
  const imaging::finalize::cleanup::OsTrashProbe probe(volumes);
  double total = 0;
  for (auto _ : state) {
    std::vector<std::string> files;
    const fs::path db = make_engagement(files);
    auto manifest = Manifest::open(db);
    if (!manifest) return state.SkipWithError("cannot open the manifest");
    const imaging::finalize::cleanup::CleanupTools tools{trash, probe, std::unordered_set<std::string>()};
    const auto start = Clock::now();
    const auto summary = imaging::finalize::cleanup::run_cleanup_with_probe(
        *manifest, k_engagement, imaging::finalize::cleanup::OriginalsPolicy::KeepOriginals, tools);
    const double seconds = seconds_since(start);
    if (!summary || summary->deleted_count != k_photos) return state.SkipWithError("cleanup did not delete every photo");
    state.SetIterationTime(seconds);
    total += seconds;
  }
  const double ours = total / static_cast<double>(state.iterations());
  state.counters["photos_per_s"] = k_photos / ours;
  state.counters["tools_photos_per_s"] = k_photos / reference;
  state.counters["speedup_vs_tools"] = reference / ours;
}
BENCHMARK(BM_cleanup_rejected_photos)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
