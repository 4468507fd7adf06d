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

#include "file_hash.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t k_file_bytes = 256ull << 20;

std::filesystem::path cache_dir() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path base = xdg && *xdg ? xdg : std::filesystem::path(home ? home : "/tmp") / ".cache";
  return base / "lumenfold-bench";
}

// A file of pseudo-random bytes, written once and kept between runs.
std::string bench_file(const std::string& name, std::uint64_t bytes) {
  const auto dir = cache_dir();
  std::filesystem::create_directories(dir);
  const auto path = dir / name;
  std::error_code ec;
  if (std::filesystem::file_size(path, ec) != bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::mt19937_64 rng(42);
    std::vector<std::uint64_t> block(1 << 16);
    for (std::uint64_t written = 0; written < bytes; written += block.size() * 8) {
      for (auto& w : block) w = rng();
      out.write(reinterpret_cast<const char*>(block.data()),
                static_cast<std::streamsize>(std::min<std::uint64_t>(block.size() * 8, bytes - written)));
    }
  }
  return path.string();
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Median wall time of five runs of a shell command; 0 when it fails.
double median_seconds(const std::string& command) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    const auto start = Clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return 0;
    runs.push_back(seconds_since(start));
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

template <class HashFn>
void run_against_openssl(benchmark::State& state, const char* digest, HashFn hash) {
  static const std::string path = bench_file("hash_input.bin", k_file_bytes);
  const double reference = median_seconds(std::string("openssl dgst -") + digest + " " + path);
  if (reference == 0) return state.SkipWithError("reference command failed");
  std::vector<double> ours;
  for (auto _ : state) {
    const auto start = Clock::now();
    benchmark::DoNotOptimize(hash(path));
    ours.push_back(seconds_since(start));
  }
  std::sort(ours.begin(), ours.end());
  const double median = ours[ours.size() / 2];
  state.counters["MB_per_s"] = static_cast<double>(k_file_bytes) / median / 1e6;
  state.counters["openssl_MB_per_s"] = static_cast<double>(k_file_bytes) / reference / 1e6;
  state.counters["speed_vs_openssl"] = reference / median;  // 1.0 = as fast as the reference
}

void BM_sha256_file(benchmark::State& state) {
  run_against_openssl(state, "sha256", [](const std::string& p) { return file_hash::sha256_file(p); });
}
void BM_md5_base64_file(benchmark::State& state) {
  run_against_openssl(state, "md5", [](const std::string& p) { return file_hash::md5_base64_file(p); });
}

BENCHMARK(BM_sha256_file)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_md5_base64_file)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
