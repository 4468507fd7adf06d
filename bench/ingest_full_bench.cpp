// A whole copy-mode import of a card of large camera JPEGs (copy, hash,
// sync, preview and thumbnail, rows) beside the same work done by standard
// tools in the same run: `cp -r`, `sha256sum` of the copies, `sync -f`, then
// vipsthumbnail making both sizes on every core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "camera_photos.hpp"
#include "imaging/ingest/copy_import.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

// About a card of a school day: 300 24-megapixel photos, over a gigabyte.
constexpr std::size_t k_photos = 300;

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The standard tools over the same card, into a fresh folder each time.
std::string reference_command(const fs::path& card, const fs::path& out) {
  const std::string dst = quoted(out / "copies");
  const std::string sizes = quoted(out / "sizes");
  const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));
  return "rm -rf " + quoted(out) + " && mkdir -p " + sizes + " && cp -r " + quoted(card) + " " + dst +
         " && sha256sum " + dst + "/* >/dev/null && sync -f " + dst + " && ls " + dst +
         "/*.jpg | VIPS_CONCURRENCY=1 xargs -P " + cores +
         " -n 4 sh -c 'vipsthumbnail \"$@\" -s 1600x1600 -o " + sizes + "/%s_p.jpg[Q=85] && vipsthumbnail \"$@\" -s x256 -o " +
         sizes + "/%s_t.jpg[Q=75]' _ >/dev/null 2>&1";
}

void BM_ingest_full_import(benchmark::State& state) {
  const auto& photos = bench::camera_jpegs("ingest_full", k_photos);
  const fs::path card = fs::path(photos.front()).parent_path();
  const fs::path base = bench::bench_file("ingest_full_run");
  const double reference = bench::median_seconds(reference_command(card, base / "reference"), 3);
  fs::remove_all(base / "reference");
  if (reference == 0) return state.SkipWithError("the reference tools failed (is libvips-tools installed?)");

  std::vector<double> ours;
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path data = base / "data";
    const fs::path staging = base / "staging";
    fs::remove_all(data);
    fs::remove_all(staging);
    fs::create_directories(data);
    fs::create_directories(staging);
    const lib::AppHandle app;
    const imaging::ingest::copy::CopyImport request{"eng-1", fs::canonical(card), fs::canonical(staging), std::nullopt,
                                                    std::nullopt};
    state.ResumeTiming();
    const auto start = Clock::now();
    const auto result = imaging::ingest::copy::ingest_from_sd_card_inner(app, data, request);
    ours.push_back(bench::seconds_since(start));
    if (!result) return state.SkipWithError(result.error().message().c_str());
    if (result.value().indexed != k_photos) return state.SkipWithError("not every photo was imported");
  }
  fs::remove_all(base);
  std::sort(ours.begin(), ours.end());
  const double median = ours[ours.size() / 2];
  const double n = static_cast<double>(k_photos);
  state.counters["photos_per_s"] = n / median;
  state.counters["tools_photos_per_s"] = n / reference;
  state.counters["speed_vs_tools"] = reference / median;  // above 1.0 = faster
}

}  // namespace

BENCHMARK(BM_ingest_full_import)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();
