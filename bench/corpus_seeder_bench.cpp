// The corpus seeder as a developer runs it (the built program, one thread)
// over 60 camera-sized JPEGs, beside what the same result costs with stock
// tools: `cp -al` of the corpus and vipsthumbnail making the preview and the
// thumbnail of every photo, also on one thread. Both sides start from an
// empty output folder on the same volume as the corpus, so staging is a
// hard link on both.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "camera_photos.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t k_photos = 60;
constexpr std::size_t k_per_kid = 10;
constexpr int k_runs = 3;

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct Corpus {
  fs::path dir;
  std::vector<std::string> new_paths;  // relative to `dir`
};

// The corpus in the bench folder: kid folders of 10 photos each and its
// manifest. The photos are copied once from the bench cache and kept.
const Corpus& corpus() {
  static const Corpus made = [] {
    Corpus c;
    c.dir = fs::path(bench::bench_file("corpus_seeder")) / "corpus";
    const auto& sources = bench::camera_jpegs("corpus_seeder", k_photos);
    std::string manifest =
        "original_filename,new_path,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
        "sibling_group_id\n";
    for (std::size_t i = 0; i < k_photos; ++i) {
      char kid[16], name[64], time[32];
      std::snprintf(kid, sizeof kid, "kid_%02zu", i / k_per_kid + 1);
      std::snprintf(name, sizeof name, "%s/photo_%03zu.jpg", kid, i % k_per_kid + 1);
      std::snprintf(time, sizeof time, "2024-05-01T10:%02zu:%02zuZ", i / 60, i % 60);
      const fs::path target = c.dir / name;
      std::error_code ec;
      if (fs::file_size(target, ec) != fs::file_size(sources[i]) || ec) {
        fs::create_directories(target.parent_path());
        fs::copy_file(sources[i], target, fs::copy_options::overwrite_existing);
      }
      c.new_paths.push_back(name);
      manifest += "photo_" + std::to_string(i) + ".jpg," + name + "," + kid + "," + std::to_string(i % k_per_kid + 1) +
                  ",0," + time + ",1,1,\n";
    }
    std::ofstream(c.dir / "manifest.csv", std::ios::binary | std::ios::trunc) << manifest;
    return c;
  }();
  return made;
}

// The seeder into a fresh data folder beside the corpus.
std::string seeder_command() {
  const fs::path data = fs::path(bench::bench_file("corpus_seeder")) / "data";
  return "rm -rf " + quoted(data.string()) + " && " + quoted(LF_ENGAGEMENT_SEEDER_PATH) + " --corpus-dir " +
         quoted(corpus().dir.string()) + " --app-data-dir " + quoted(data.string()) + " >/dev/null";
}

// The corpus linked with `cp -al`, then a 1600-pixel preview (quality 85) and
// a 256-pixel-high thumbnail (quality 75) of every linked photo, written
// beside it.
std::string reference_command() {
  const fs::path out = fs::path(bench::bench_file("corpus_seeder")) / "reference";
  std::string files;
  for (const auto& p : corpus().new_paths) files += " " + quoted(p);
  return "rm -rf " + quoted(out.string()) + " && cp -al " + quoted(corpus().dir.string()) + " " + quoted(out.string()) +
         " && cd " + quoted(out.string()) + " && VIPS_CONCURRENCY=1 vipsthumbnail" + files +
         " -s 1600x1600 -o '%s_p.jpg[Q=85]' && VIPS_CONCURRENCY=1 vipsthumbnail" + files +
         " -s x256 -o '%s_t.jpg[Q=75]' >/dev/null 2>&1";
}

void BM_corpus_seeder(benchmark::State& state) {
  corpus();
  const double reference = bench::median_seconds(reference_command(), k_runs);
  if (reference == 0) return state.SkipWithError("cp -al or vipsthumbnail failed (is libvips-tools installed?)");
  const std::string ours = seeder_command();
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = bench::Clock::now();
    if (std::system(ours.c_str()) != 0) return state.SkipWithError("the seeder failed");
    times.push_back(bench::seconds_since(start));
  }
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  const double n = static_cast<double>(k_photos);
  state.counters["photos_per_s"] = n / median;
  state.counters["reference_photos_per_s"] = n / reference;
  state.counters["speed_vs_cp_vipsthumbnail"] = reference / median;  // above 1: the seeder is faster
}

BENCHMARK(BM_corpus_seeder)->Iterations(k_runs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
