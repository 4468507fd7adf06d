// Sending an engagement's kept photos to the editor's outbox (sidecar beside
// each staging file, a copy of the photo and its sidecar in the outbox, two
// manifest updates per photo) beside `cp --reflink=auto` of the same photos
// plus one batched `exiftool` run writing the same rating sidecars, for 500
// kept 24-megapixel JPEGs in the bench folder.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "camera_photos.hpp"
#include "imaging/edit_bridge/outbox.hpp"

namespace {

namespace fs = std::filesystem;
namespace manifest = cache::manifest;
using bench::Clock;

constexpr int k_photos = 500;
constexpr int k_runs = 3;

class QuietProgress final : public imaging::edit_bridge::SendProgressSink {
 public:
  void emit_event(const imaging::edit_bridge::BridgeSendProgressEvent&) override {}
};

std::string name_of(int i) { return "IMG_" + std::to_string(1000 + i) + ".JPG"; }

// 500 staging files, each a copy of one generated 24-megapixel JPEG (kept
// in the bench cache). The copies are made for each run and removed after
// it: in /dev/shm they hold gigabytes of memory.
fs::path staging_folder(const fs::path& base) {
  const fs::path staging = base / "staging";
  fs::create_directories(staging);
  const fs::path source = bench::camera_jpegs("edit_bridge_send", 1).front();
  for (int i = 0; i < k_photos; ++i) {
    std::error_code ec;
    if (fs::file_size(staging / name_of(i), ec) == fs::file_size(source)) continue;
    fs::copy_file(source, staging / name_of(i), fs::copy_options::overwrite_existing);
  }
  return staging;
}

void BM_edit_bridge_send(benchmark::State& state) {
  const fs::path base = fs::path(bench::bench_dir()) / "edit_bridge_send";
  const fs::path staging = staging_folder(base);
  const fs::path reference_out = base / "reference";
  const std::string reference_command =
      "rm -rf '" + reference_out.string() + "' && mkdir -p '" + reference_out.string() +
      "' && cp --reflink=auto '" + staging.string() + "'/*.JPG '" + reference_out.string() +
      "'/ && exiftool -q -q -m -XMP-xmp:Rating=5 -o '" + reference_out.string() + "/%f.xmp' '" + staging.string() +
      "'/*.JPG";
  const double reference = bench::median_seconds(reference_command, k_runs);
  fs::remove_all(reference_out);
  if (reference == 0) return state.SkipWithError("reference command failed (is exiftool installed?)");

  const fs::path data = base / "data";
  fs::remove_all(data);
  fs::create_directories(data);
  auto opened = manifest::Manifest::open(data / "manifest.sqlite");
  if (!opened) return state.SkipWithError("manifest");
  for (int i = 0; i < k_photos; ++i) {
    const manifest::NewPhotoRow row{"photo-" + std::to_string(i), "eng-1", (staging / name_of(i)).string(),
                                    "/t.jpg", "/p.jpg", "2024-05-01T10:00:00Z", std::nullopt, "{}", std::nullopt,
                                    manifest::IngestMode::Copy};
    if (!manifest::photos::insert_photo(*opened, row)) return state.SkipWithError("insert");
  }
  std::vector<double> ours;
  for (auto _ : state) {
    for (int run = 0; run < k_runs; ++run) {
      state.PauseTiming();
      fs::remove_all(data / "outbox");
      for (const auto& entry : fs::directory_iterator(staging))
        if (entry.path().extension() == ".xmp") fs::remove(entry.path());
      const std::string reset = "sqlite3 '" + (data / "manifest.sqlite").string() +
                                "' \"UPDATE photos SET cull_decision = 'kept', status = 'ingested';\"";
      if (std::system(reset.c_str()) != 0) return state.SkipWithError("reset");
      state.ResumeTiming();
      QuietProgress progress;
      const auto start = Clock::now();
      const auto sent = imaging::edit_bridge::outbox::send_session_work(progress, *opened, "eng-1", data / "outbox",
                                                                        {}, manifest::PhotoStatus::Ingested);
      ours.push_back(bench::seconds_since(start));
      if (!sent || sent.value() != k_photos) return state.SkipWithError("send failed");
    }
  }
  std::sort(ours.begin(), ours.end());
  const double median = ours[ours.size() / 2];
  state.counters["seconds"] = median;
  state.counters["reference_seconds"] = reference;
  state.counters["speed_vs_cp_exiftool"] = reference / median;  // above 1: faster than the reference
  fs::remove_all(data / "outbox");
  fs::remove_all(staging);
}
BENCHMARK(BM_edit_bridge_send)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
