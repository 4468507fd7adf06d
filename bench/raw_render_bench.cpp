// The RAW fallback renderer as the program runs it (kept helper processes,
// each serving file after file) beside LibRaw in this process, on the same
// generated files in the same run: the difference is what the isolation
// costs per file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "platform/linux/isolated_raw_renderer.hpp"
#include "platform/linux/libraw_renderer.hpp"

namespace {

using bench::Clock;

constexpr std::uint32_t k_preview_side = 1600;

// Emits the low byte first, as the file's "II" header promises, and drops whatever lies above bit
// 15: 32803 (0x8023) becomes 23 80. put32 relies on this order by writing its low half first.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// An uncompressed DNG of 16-bit RGGB samples: gradients, hard edges and
// sensor-like noise, so LibRaw's processing does what it does on a photo.
std::string sensor_file(std::uint32_t w, std::uint32_t h) {
  const std::string path = bench::bench_file("sensor_" + std::to_string(w) + "x" + std::to_string(h) + ".dng");
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count, value;  // value or offset
    std::vector<std::uint8_t> data;  // out-of-line value, when longer than 4 bytes
  };
  // Size 1 gives one byte per value; every other size gives four bytes per value, low byte first.
  const auto bytes = [](std::initializer_list<std::uint32_t> values, int size) {
    std::vector<std::uint8_t> out;
    for (const auto v : values) size == 1 ? out.push_back(static_cast<std::uint8_t>(v)) : put32(out, v);
    return out;
  };
  // TIFF wants the entries in ascending tag order, so a new one must go in at its place. Tag 273
  // and the entries with out-of-line data hold 0 here, because their offsets depend on how many
  // entries there are.
  std::vector<Entry> entries = {
      {254, 4, 1, 0, {}},          {256, 4, 1, w, {}},        {257, 4, 1, h, {}},
      {258, 3, 1, 16, {}},         {259, 3, 1, 1, {}},        {262, 3, 1, 32803, {}},
      {271, 2, 4, 0x00766e4c, {}},  // "Lnv"
      {273, 4, 1, 0, {}},          {274, 3, 1, 1, {}},        {277, 3, 1, 1, {}},
      {278, 4, 1, h, {}},          {279, 4, 1, w * h * 2, {}}, {284, 3, 1, 1, {}},
      {33421, 3, 2, 0x00020002, {}}, {33422, 1, 4, 0x02010100, {}}, {50706, 1, 4, 0x00000401, {}},
      {50717, 4, 1, 65535, {}},
      {50721, 10, 9, 0, bytes({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}, 4)},
      {50728, 5, 3, 0, bytes({1, 1, 1, 1, 1, 1}, 4)},
  };
  std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // First free byte after the header, the entry count, the 12-byte entries and the closing
  // next-directory offset. With these 19 entries that is 8 + 2 + 228 + 4 = 242, so the 72-byte
  // matrix lands at 242 and the 24 bytes of the next value at 314.
  std::uint32_t values_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  for (auto& e : entries)
    if (!e.data.empty()) {
      e.value = values_at;
      values_at += static_cast<std::uint32_t>(e.data.size());
    }
  // The samples follow the last out-of-line value, so this offset is known only after the loop
  // above has run: 338 here.
  for (auto& e : entries)
    if (e.tag == 273) e.value = values_at;
  put16(out, static_cast<std::uint16_t>(entries.size()));
  for (const auto& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    // A lone 16-bit value sits in the first half of the four-byte field and the rest is padding.
    // Two 16-bit values are already packed into one number and take the other branch.
    if (e.type == 3 && e.count == 1) {
      put16(out, e.value);
      put16(out, 0);
    } else {
      put32(out, e.value);
    }
  }
  put32(out, 0);
  // Must keep the order in which the offsets were handed out, with nothing written in between.
  for (const auto& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  // Seeded from the size alone, so repeated runs of one build render the same samples.
  std::mt19937 rng(w ^ h);
  std::normal_distribution<float> noise(0, 300);
  out.reserve(out.size() + std::size_t{w} * h * 2);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // A checkerboard of 400 by 300 pixel tiles: x=0, y=0 gives 0 and is raised by 5000, x=400,
      // y=0 gives 1 and is not.
      const bool edge = (x / 400 + y / 300) % 2 == 0;
      const float level = 2000 + 40000.0f * x / w + 15000.0f * y / h + (edge ? 5000 : 0) + noise(rng);
      // Without noise the level stays between 2000 and 62000. The clamp covers the noise, since
      // converting a negative float to an unsigned integer is undefined.
      put16(out, static_cast<std::uint32_t>(std::clamp(level, 0.0f, 65535.0f)));
    }
  // The temporary stream closes at the end of this statement, so the bytes are handed to the
  // system before a renderer opens the path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(out.data()),
                                               static_cast<std::streamsize>(out.size()));
  return path;
}

// Stops the clock before looking at the result, so the check is not timed. `ok` is only ever
// cleared, which lets one flag gather the failures of many calls.
double seconds_of(const platform::RawRenderer& renderer, const std::string& path, bool& ok) {
  const auto start = Clock::now();
  const auto image = renderer.render(path, k_preview_side);
  const double seconds = bench::seconds_since(start);
  ok = ok && image && !image.value().rgb.empty();
  benchmark::DoNotOptimize(image);
  return seconds;
}

// Needs at least one value. It takes a copy because it sorts; an even count yields the upper of
// the two middle values, and the 15 iterations below yield index 7.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_raw_render_isolation(benchmark::State& state) {
  const auto w = static_cast<std::uint32_t>(state.range(0));
  const auto h = static_cast<std::uint32_t>(state.range(1));
  const std::string path = sensor_file(w, h);
  const platform::linux::LibRawRenderer in_process;
  const platform::linux::IsolatedRawRenderer isolated(LF_RAW_RENDER_HELPER_PATH);
  bool ok = true;
  // One of each first: page cache, the helper's libraries.
  seconds_of(in_process, path, ok);
  seconds_of(isolated, path, ok);
  std::vector<double> ours, reference, extra;
  for (auto _ : state) {
    // Alternating, so that both sides see the same machine load.
    const double r = seconds_of(in_process, path, ok);
    const double o = seconds_of(isolated, path, ok);
    reference.push_back(r);
    ours.push_back(o);
    extra.push_back(o - r);
  }
  if (!ok) return state.SkipWithError("a render failed");
  state.counters["in_process_ms"] = median(reference) * 1e3;
  state.counters["isolated_ms"] = median(ours) * 1e3;
  // The median of the paired differences, not the difference of the two medians. For pairs 10/14,
  // 20/21 and 30/40 the medians differ by 1, while the differences 4, 1 and 10 have median 4.
  state.counters["extra_ms_per_file"] = median(extra) * 1e3;  // target: under 10
}
// Wall time is what counts: rendering in a helper process uses no CPU time of this one.
BENCHMARK(BM_raw_render_isolation)
    ->Args({1024, 768})
    ->Args({6000, 4000})
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
