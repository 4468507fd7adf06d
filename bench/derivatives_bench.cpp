// Previews and thumbnails of large camera JPEGs, beside vipsthumbnail making
// the same two sizes from the same files in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "bench_support.hpp"
#include "camera_photos.hpp"
#include "imaging/ingest/variants.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "platform/linux/libraw_renderer.hpp"
#include "runtime/data_parallel.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;

constexpr std::size_t k_photos = 16;
constexpr int k_runs = 5;

const std::vector<std::string>& photos() { return bench::camera_jpegs("derivatives", k_photos); }

void put16(std::string& out, std::uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A RAW-shaped file as many bodies write them: a little-endian TIFF whose
// first IFD points at a full-size JPEG rendering (tags 513/514). The sensor
// data is left out; the preview path never reads it.
std::string raw_wrapper(const std::string& jpeg) {
  std::string out = "II";
  put16(out, 42);
  put32(out, 8);
  const std::uint32_t jpeg_offset = 8 + 2 + 3 * 12 + 4;
  put16(out, 3);
  for (const auto& [tag, type, value] : {std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>{274, 3, 1},
                                         {513, 4, jpeg_offset},
                                         {514, 4, static_cast<std::uint32_t>(jpeg.size())}}) {
    put16(out, tag);
    put16(out, type);
    put32(out, 1);
    put32(out, value);
  }
  put32(out, 0);
  return out + jpeg;
}

// The photos wrapped as RAW files, written once and kept between runs.
const std::vector<std::string>& raw_photos() {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> out;
    for (const auto& jpeg_path : photos()) {
      const fs::path path = fs::path(jpeg_path).replace_extension(".arw");
      std::error_code ec;
      if (fs::file_size(path, ec) < 1024 || ec) {
        std::ifstream in(jpeg_path, std::ios::binary);
        const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << raw_wrapper(jpeg);
      }
      out.push_back(path.string());
    }
    return out;
  }();
  return paths;
}

std::string fake_sha(std::size_t i) {
  char text[80];
  std::snprintf(text, sizeof text, "%02zx%062zx", i, i);
  return text;
}

fs::path fresh_output(const std::string& name) {
  const fs::path dir = bench::bench_file(name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// vipsthumbnail over `groups` batches of the photos at once, one process per
// batch and size, each on one thread: the preview box and the 256-pixel
// height at the same qualities.
double vips_seconds(std::size_t groups) {
  const fs::path out = fresh_output("vips_out");
  std::string list;
  for (const auto& p : photos()) list += p + "\n";
  const std::string list_file = bench::bench_file("vips_list.txt");
  std::ofstream(list_file) << list;
  const std::size_t per_group = (photos().size() + groups - 1) / groups;
  const std::string command =
      "VIPS_CONCURRENCY=1 xargs -P " + std::to_string(groups) + " -n " + std::to_string(per_group) +
      " sh -c 'vipsthumbnail \"$@\" -s 1600x1600 -o \"" + out.string() + "/%s_p.jpg[Q=85]\" && vipsthumbnail \"$@\" -s x256 -o \"" +
      out.string() + "/%s_t.jpg[Q=75]\"' _ < " + list_file + " >/dev/null 2>&1";
  return bench::median_seconds(command, k_runs);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Renders every photo once; the output folders start empty, as for a fresh
// import.
double ours_seconds(bool all_cores, bool raw) {
  const fs::path thumbs = fresh_output("ours_thumbnails");
  const fs::path previews = fresh_output("ours_previews");
  const auto& files = raw ? raw_photos() : photos();
  std::vector<int> failures(files.size(), 0);
  const platform::linux::LibRawRenderer renderer;
  const auto decoding = imaging::ingest::variants::source_decoding(&renderer);
  const auto start = Clock::now();
  auto render = [&](std::size_t i) {
    failures[i] =
        imaging::ingest::variants::render_variants(files[i], fake_sha(i), thumbs, previews, decoding) ? 0 : 1;
  };
  if (all_cores)
    runtime::parallel_for(files.size(), render);
  else
    for (std::size_t i = 0; i < files.size(); ++i) render(i);
  const double seconds = bench::seconds_since(start);
  return std::count(failures.begin(), failures.end(), 1) == 0 ? seconds : 0;
}

// `raw`: our side reads the RAW-shaped wrappers (walking the container for
// the embedded JPEG); vipsthumbnail cannot read RAW files and reads the same
// JPEGs directly.
void run(benchmark::State& state, bool all_cores, bool raw = false) {
  const std::size_t threads = all_cores ? runtime::data_parallel_threads() : 1;
  if (raw) raw_photos();
  const double reference = vips_seconds(threads);
  if (reference == 0) return state.SkipWithError("vipsthumbnail failed (is libvips-tools installed?)");
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    const double seconds = ours_seconds(all_cores, raw);
    state.ResumeTiming();
    if (seconds == 0) return state.SkipWithError("a render failed");
    times.push_back(seconds);
  }
  const double ours = median(times);
  const double n = static_cast<double>(photos().size());
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["photos_per_s"] = n / ours;
  state.counters["vips_photos_per_s"] = n / reference;
  state.counters["speed_vs_vipsthumbnail"] = reference / ours;  // 1.0 = as fast as vipsthumbnail
}

void BM_derivatives_one_thread(benchmark::State& state) { run(state, false); }
void BM_derivatives_all_cores(benchmark::State& state) { run(state, true); }
void BM_derivatives_raw_one_thread(benchmark::State& state) { run(state, false, true); }
void BM_derivatives_raw_all_cores(benchmark::State& state) { run(state, true, true); }

BENCHMARK(BM_derivatives_one_thread)->Iterations(k_runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_derivatives_all_cores)->Iterations(k_runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_derivatives_raw_one_thread)->Iterations(k_runs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_derivatives_raw_all_cores)->Iterations(k_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
