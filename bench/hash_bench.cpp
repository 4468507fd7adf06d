// Whole-file digests against OpenSSL's own command on the same cached file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "hashing/file_hash.hpp"

namespace {

using bench::Clock;
// 256 MiB, which is 268,435,456 bytes.
constexpr std::uint64_t k_file_bytes = 256ull << 20;

// A file of pseudo-random bytes, written once and kept between runs.
std::string cached_random_file(const std::string& name, std::uint64_t bytes) {
  const auto path = std::filesystem::path(bench::cache_dir()) / name;
  std::error_code ec;
  // A missing file reports the largest possible size and so fails the comparison, as does a file
  // cut short by an interrupted run. Both are written afresh.
  if (std::filesystem::file_size(path, ec) != bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The fixed seed gives the same bytes each time the file is rebuilt.
    std::mt19937_64 rng(42);
    // 65,536 words of 8 bytes make blocks of 512 KiB, so the file is written in 512 rounds without
    // being held in memory. The minimum below trims the last block when the size isn't a multiple.
    std::vector<std::uint64_t> block(1 << 16);
    for (std::uint64_t written = 0; written < bytes; written += block.size() * 8) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, bytes - written)));
    }
  }
  return path.string();
}

// Each lambda type makes its own instance with its own static path, but both lead to the same
// cached file, so the second benchmark finds it ready.
template <class HashFn>
void run_against_openssl(benchmark::State& state, const char* digest, HashFn hash) {
  static const std::string path = cached_random_file("hash_input.bin", k_file_bytes);
  // The reference time includes starting the openssl process, which is small beside hashing 256
  // MiB.
  const double reference = bench::median_seconds(std::string("openssl dgst -") + digest + " " + path + " >/dev/null 2>&1");
  if (reference == 0) return state.SkipWithError("reference command failed");
  std::vector<double> ours;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(hash(path));
    ours.push_back(bench::seconds_since(start));
  }
  std::sort(ours.begin(), ours.end());
  const double median = ours[ours.size() / 2];
  // Megabytes are 1e6 bytes here: a median of 0.5 s gives about 537 MB/s.
  state.counters["MB_per_s"] = static_cast<double>(k_file_bytes) / median / 1e6;
  state.counters["openssl_MB_per_s"] = static_cast<double>(k_file_bytes) / reference / 1e6;
  state.counters["speed_vs_openssl"] = reference / median;  // 1.0 = as fast as the reference
}

void BM_sha256_file(benchmark::State& state) {
  run_against_openssl(state, "sha256", [](const std::string& p) { return hashing::sha256_file(p); });
}
void BM_md5_base64_file(benchmark::State& state) {
  run_against_openssl(state, "md5", [](const std::string& p) { return hashing::md5_base64_file(p); });
}

// Five fixed iterations give the median an exact middle value.
BENCHMARK(BM_sha256_file)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_md5_base64_file)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
