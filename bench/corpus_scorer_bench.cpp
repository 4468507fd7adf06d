// corpus_scorer beside the application's own cull of the same corpus, in
// the same run: the corpus (kids of 20 photos, 1600-pixel JPEGs with one to
// three faces the stand-in models read) is seeded into a scratch data folder
// with engagement_seeder and finalized through the harness, whose cull
// writes every verdict to the manifest file; the scorer culls the corpus
// twice in memory. Reported: photos per minute and the peak resident size
// of each process, and their ratios (speed above 1 and memory below 1: the
// scorer is the better). The harness is the one built beside the tests; set
// LF_INVOKE_PATH to use another (a release build of it for a fair match).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_faces.hpp"
#include "bench_support.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "runtime/data_parallel.hpp"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using imaging::media::Image;

constexpr std::size_t k_kids = 10, k_photos_per_kid = 20, k_photos = k_kids * k_photos_per_kid;
constexpr std::uint32_t k_width = 1600, k_height = 1067;
constexpr const char* k_engagement = "c0420002-0000-4000-8000-000000000002";

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// ------------------------------------------------------------ the models

// The compute-realistic stand-ins of the cull benchmark, as the variables
// both programs read.
std::string model_environment() {
  const auto& files = bench::face_model_files();
  if (files.detector.empty()) return {};
  return "CENTERFACE_MODEL_PATH=" + quoted(files.detector.string()) +
         " FACE_LANDMARKER_MODEL_PATH=" + quoted(files.landmarker.string()) +
         " EYE_STATE_MODEL_PATH=" + quoted(files.eye_state.string()) +
         " EXPRESSION_MODEL_PATH=" + quoted(files.expression.string());
}

// ------------------------------------------------------------ the corpus

Image photo(std::size_t i) {
  Image image{k_width, k_height, 3, std::vector<std::uint8_t>(std::size_t{k_width} * k_height * 3)};
  for (std::uint32_t y = 0; y < k_height; ++y)
    for (std::uint32_t x = 0; x < k_width; ++x) {
      auto* p = &image.pixels[(std::size_t{y} * k_width + x) * 3];
      p[0] = 0;
      p[1] = static_cast<std::uint8_t>(60 + (x * 7 + y * 3 + i * 29) % 80);
      p[2] = static_cast<std::uint8_t>(40 + (x * 2 + y * 5 + i * 13) % 90);
    }
  for (std::size_t f = 0; f < 1 + i % 3; ++f)
    bench::paint_face(image, 300 + static_cast<std::uint32_t>(f) * 400, 300 + static_cast<std::uint32_t>((i + f) % 3) * 200,
               (i + f) % 2 == 0);
  return image;
}

std::string two_digits(std::size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string new_path(std::size_t i) {
  const std::size_t kid = i / k_photos_per_kid + 1, index = i % k_photos_per_kid + 1;
  char name[32];
  std::snprintf(name, sizeof name, "photo_%03zu%s.jpg", index, index % 5 == 1 ? "-keep" : "");
  return "kid_" + two_digits(kid) + "/" + name;
}

// The corpus with its manifest.csv, written once into the bench cache.
fs::path corpus() {
  const fs::path dir = bench::cache_dir("scorer-corpus-v1");
  if (fs::exists(dir / "manifest.csv")) return dir;
  std::atomic<bool> failed = false;
  for (std::size_t kid = 1; kid <= k_kids; ++kid) fs::create_directories(dir / ("kid_" + two_digits(kid)));
  runtime::parallel_for(k_photos, [&](std::size_t i) {
    const auto bytes = imaging::media::jpeg::encode(photo(i), 90);
    if (!bytes) {
      failed = true;
      return;
    }
    std::ofstream(dir / new_path(i), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  });
  if (failed) return {};
  std::string csv =
      "original_filename,new_path,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
      "sibling_group_id\n";
  for (std::size_t i = 0; i < k_photos; ++i) {
    const std::size_t kid = i / k_photos_per_kid + 1, index = i % k_photos_per_kid + 1;
    char time[32];
    std::snprintf(time, sizeof time, "2024-03-01T%02zu:%02zu:%02zuZ", 8 + kid / 6, (kid % 6) * 10, index * 2);
    csv += "IMG_" + std::to_string(i) + ".JPG," + new_path(i) + ",kid_" + two_digits(kid) + "," +
           std::to_string(index) + "," + (index % 5 == 1 ? "1" : "0") + "," + time + ",1," +
           std::to_string(1 + i % 3) + ",\n";
  }
  std::ofstream(dir / "manifest.csv", std::ios::binary) << csv;
  return dir;
}

// ------------------------------------------------------------ the processes

struct ProcessRun {
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;  // the process's own peak resident size
};

// `command` through /bin/sh, which `exec`s the program so that its own
// resource use is what the wait reports.
ProcessRun run_process(const std::string& command) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) return {};
  if (pid == 0) {
    ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) != pid) return {};
  ProcessRun run;
  run.seconds = bench::seconds_since(start);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
  return run;
}

std::string harness_path() {
  if (const char* path = std::getenv("LF_INVOKE_PATH")) return path;
#ifdef LF_INVOKE_PATH
  return LF_INVOKE_PATH;
#else
  return {};
#endif
}

void BM_corpus_scorer_vs_app_cull(benchmark::State& state) {
  const std::string models = model_environment();
  if (models.empty()) return state.SkipWithError("cannot write the stand-in models");
  const fs::path source = corpus();
  if (source.empty()) return state.SkipWithError("cannot write the corpus");
  const std::string harness = harness_path();
  if (harness.empty()) return state.SkipWithError("no harness: set LF_INVOKE_PATH to a built lf_invoke");

  const fs::path work = fs::path(bench::bench_dir()) / "corpus-scorer";
  ProcessRun app, scorer;
  for (auto _ : state) {
    fs::remove_all(work);
    fs::create_directories(work);
    const std::string seed = std::string(LF_ENGAGEMENT_SEEDER_PATH) + " --corpus-dir " + quoted(source.string()) +
                             " --app-data-dir " + quoted((work / "data").string()) + " >/dev/null";
    if (!run_process(seed).ok) return state.SkipWithError("engagement_seeder failed");
    std::ofstream(work / "finalize.script") << "finalize_engagement {\"engagementId\":\"" << k_engagement
                                            << "\"}\nwait-event cull-finished\n";
    app = run_process("env " + models + " " + quoted(harness) + " --data-dir " + quoted((work / "data").string()) +
                      " --timeout 3600 --script " + quoted((work / "finalize.script").string()) + " >" +
                      quoted((work / "app.out").string()) + " 2>&1");
    std::stringstream transcript;
    transcript << std::ifstream(work / "app.out").rdbuf();
    if (!app.ok || transcript.str().find(R"("outcome":{"kind":"succeeded")") == std::string::npos)
      return state.SkipWithError("the application's cull failed (see app.out in the bench folder)");
    scorer = run_process("env " + models + " " + LF_CORPUS_SCORER_PATH +
                         " --profile-a lifestyle --profile-b lifestyle --corpus-dir " + quoted(source.string()) +
                         " --output " + quoted((work / "diff.csv").string()) + " >/dev/null 2>" +
                         quoted((work / "scorer.err").string()));
    if (!scorer.ok) return state.SkipWithError("corpus_scorer failed (see scorer.err in the bench folder)");
  }
  // The scorer culls every photo twice, once per profile.
  const double app_per_min = 60.0 * static_cast<double>(k_photos) / app.seconds;
  const double scorer_per_min = 60.0 * static_cast<double>(2 * k_photos) / scorer.seconds;
  state.counters["app_photos_per_min"] = app_per_min;
  state.counters["scorer_photos_per_min"] = scorer_per_min;
  state.counters["speed_vs_app"] = scorer_per_min / app_per_min;
  state.counters["app_peak_mib"] = app.peak_mib;
  state.counters["scorer_peak_mib"] = scorer.peak_mib;
  state.counters["peak_vs_app"] = app.peak_mib > 0 ? scorer.peak_mib / app.peak_mib : 0;
}
BENCHMARK(BM_corpus_scorer_vs_app_cull)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
