// A whole cull of a generated engagement (students of 30 photos, 1600-pixel
// JPEG previews with one to three faces, a real manifest file) with the
// compute-realistic stand-in models and the real eye network, beside a bare
// ONNX Runtime loop in the same run: the same kind of session pools, one
// thread per core, the same model runs on tensors built beforehand and
// nothing else. Run it on all cores, and under `taskset -c 0` for one core.
// The second benchmark reports the peak memory of a cull of 20 and of 80
// buckets, which must not grow with the bucket count.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_faces.hpp"
#include "bench_support.hpp"
#include "cache/manifest/buckets.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/culling/models/model_set.hpp"
#include "imaging/culling/run.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "lib/app_handle.hpp"
#include "runtime/data_parallel.hpp"

namespace {

namespace fs = std::filesystem;
namespace culling = imaging::culling;
namespace ml = imaging::culling::ml;
using bench::Clock;
using imaging::media::Image;

constexpr std::size_t k_students = 20, k_photos_per_student = 30, k_previews = k_students * k_photos_per_student;
constexpr std::uint32_t k_width = 1600, k_height = 1067;
constexpr const char* k_engagement = "bench-cull";

// ------------------------------------------------------------ the models

// The stand-in models, or no paths when they could not be generated.
culling::CullModelPaths model_paths() {
  const auto& files = bench::face_model_files();
  culling::CullModelPaths p;
  if (files.detector.empty()) return p;
  p.detector = files.detector;
  p.landmarker = files.landmarker;
  p.eye_state = files.eye_state;
  p.expression = files.expression;
  return p;
}

// ------------------------------------------------------------ the photos

std::size_t faces_of(std::size_t i) { return 1 + i % 3; }
bool bright_face(std::size_t i, std::size_t f) { return (i + f) % 2 == 0; }

Image preview(std::size_t i) {
  Image photo{k_width, k_height, 3, std::vector<std::uint8_t>(std::size_t{k_width} * k_height * 3)};
  // A soft background, different per photo, so the hashes and the JPEG
  // sizes are those of real scenes rather than of flat colour.
  for (std::uint32_t y = 0; y < k_height; ++y)
    for (std::uint32_t x = 0; x < k_width; ++x) {
      auto* p = &photo.pixels[(std::size_t{y} * k_width + x) * 3];
      p[0] = 0;
      p[1] = static_cast<std::uint8_t>(60 + (x * 7 + y * 3 + i * 29) % 80);
      p[2] = static_cast<std::uint8_t>(40 + (x * 2 + y * 5 + i * 13) % 90);
    }
  for (std::size_t f = 0; f < faces_of(i); ++f)
    bench::paint_face(photo, 300 + static_cast<std::uint32_t>(f) * 400, 300 + static_cast<std::uint32_t>((i + f) % 3) * 200,
               bright_face(i, f));
  return photo;
}

// The previews, written once into the bench cache.
const fs::path& previews() {
  static const fs::path dir = [] {
    const fs::path d = bench::cache_dir("cull-previews-v1");
    if (fs::exists(d / "complete")) return d;
    std::atomic<bool> failed = false;
    runtime::parallel_for(k_previews, [&](std::size_t i) {
      const auto bytes = imaging::media::jpeg::encode(preview(i), 90);
      if (!bytes) {
        failed = true;
        return;
      }
      std::ofstream(d / (std::to_string(i) + ".jpg"), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    });
    if (failed) return fs::path();
    std::ofstream(d / "complete") << "ok\n";
    return d;
  }();
  return dir;
}

// A real manifest file with `buckets` students of 30 photos each; bucket b
// uses the previews of student b mod 20. Within a student, every tenth
// photo is followed half a second later by the same picture: a burst.
fs::path engagement_manifest(std::size_t buckets) {
  const fs::path dir = fs::path(bench::bench_dir()) / ("cull-" + std::to_string(buckets)) / "sessions" / k_engagement;
  fs::create_directories(dir);
  const fs::path path = dir / "manifest.sqlite";
  bench::remove_sqlite_files(path.string());
  auto manifest = cache::manifest::Manifest::open(path);
  if (!manifest) std::abort();
  auto writer = cache::manifest::buckets::BucketAssignmentWriter::prepare(*manifest);
  if (!writer) std::abort();
  for (std::size_t b = 0; b < buckets; ++b)
    for (std::size_t p = 0; p < k_photos_per_student; ++p) {
      const std::size_t source = (b % k_students) * k_photos_per_student + (p % 10 == 1 ? p - 1 : p);
      const std::size_t seconds = b * 1000 + p * 3 - (p % 10 == 1 ? 2 : 0);
      char id[65], time[40];
      std::snprintf(id, sizeof id, "%064zx", b * 1000 + p + 1);
      std::snprintf(time, sizeof time, "2024-05-01T%02zu:%02zu:%02zu.%03zuZ", 8 + seconds / 3600, seconds / 60 % 60,
                    seconds % 60, p % 10 == 1 ? std::size_t{500} : std::size_t{0});
      const cache::manifest::NewPhotoRow row{id,
                                             k_engagement,
                                             "/staging/" + std::string(id) + ".CR3",
                                             "",
                                             (previews() / (std::to_string(source) + ".jpg")).string(),
                                             time,
                                             std::string("SN-1"),
                                             "{}",
                                             std::string("cam-1"),
                                             cache::manifest::IngestMode::Copy};
      if (!cache::manifest::photos::insert_photo(*manifest, row)) std::abort();
      if (!writer->write(id, "student-" + std::to_string(b), cache::manifest::BucketConfidence::High)) std::abort();
    }
  return path;
}

class QuietSink final : public culling::CullEventSink {
 public:
  void progress(const culling::CullProgressEvent&) override {}
  void cancelled(const culling::CullCancelledEvent&) override {}
};

// Seconds for one cull of the manifest, or a negative value when it failed.
double cull_seconds(const fs::path& manifest_path, lib::AppState& state, std::uint64_t* photos = nullptr) {
  static const auto profile = culling::signals::load_default_profile("lifestyle");
  if (!profile) return -1;
  auto manifest = cache::manifest::Manifest::open(manifest_path);
  if (!manifest) return -1;
  QuietSink sink;
  const auto start = Clock::now();
  const auto summary =
      culling::run_cull_pipeline(k_engagement, profile.value(), *manifest, model_paths(), state, sink);
  const double seconds = bench::seconds_since(start);
  if (!summary) {
    std::fprintf(stderr, "cull failed: %s\n", summary.error().message().c_str());
    return -1;
  }
  if (photos != nullptr) *photos = summary->photos;
  return seconds;
}

// ------------------------------------------------------------ the bare loop

std::vector<float> tensor(std::size_t values) {
  std::vector<float> t(values);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(i % 251) / 251.0f;
  return t;
}

// Each photo's model runs, as its face stack makes them: the detector on the
// whole preview, the landmarker and the expression network per face, the eye
// network for each eye of a darker face.
void bare_photo(const culling::models::ModelSet& models, std::size_t i) {
  static const std::uint32_t in_w = (k_width + 31) / 32 * 32, in_h = (k_height + 31) / 32 * 32;
  static const auto det = tensor(std::size_t{3} * in_w * in_h), lm = tensor(3 * 192 * 192), eye = tensor(3 * 32 * 32),
                    expr = tensor(3 * 224 * 224);
  const std::int64_t det_shape[4] = {1, 3, in_h, in_w}, lm_shape[4] = {1, 3, 192, 192}, eye_shape[4] = {1, 3, 32, 32},
                     expr_shape[4] = {1, 3, 224, 224};
  models.detector.with([&](ml::CenterFaceModel& m) { benchmark::DoNotOptimize(m.session.run(det, det_shape)); });
  for (std::size_t f = 0; f < faces_of(i); ++f) {
    models.landmarker.with([&](ml::FaceLandmarkerModel& m) { benchmark::DoNotOptimize(m.session.run(lm, lm_shape)); });
    if (!bright_face(i, f))
      for (int side = 0; side < 2; ++side)
        models.eye_state.with([&](ml::EyeStateClassifier& m) { benchmark::DoNotOptimize(m.session.run(eye, eye_shape)); });
    models.expression.with(
        [&](ml::ExpressionClassifier& m) { benchmark::DoNotOptimize(m.session.run(expr, expr_shape)); });
  }
}

double bare_seconds(const culling::models::ModelSet& models) {
  const auto start = Clock::now();
  runtime::parallel_for(k_previews, [&](std::size_t i) { bare_photo(models, i % k_previews); });
  return bench::seconds_since(start);
}

// ------------------------------------------------------------ benchmarks

void BM_cull_engagement(benchmark::State& state) {
  if (!model_paths().detector) return state.SkipWithError("models could not be generated");
  if (previews().empty()) return state.SkipWithError("previews could not be written");
  const auto manifest = engagement_manifest(k_students);
  lib::AppHandle app;
  auto& app_state = app.app_state();
  const auto budget = ml::ResourceBudget::detect();
  auto bare_models = culling::models::load_models(model_paths(), budget, ml::detect_tier().tier, app_state, "bare");
  if (!bare_models) return state.SkipWithError(bare_models.error().message().c_str());

  double cull_s = 0, bare_s = 0;
  std::uint64_t photos = 0;
  for (auto _ : state) {
    const double seconds = cull_seconds(manifest, app_state, &photos);
    if (seconds < 0) return state.SkipWithError("the cull failed");
    cull_s += seconds;
    state.PauseTiming();
    bare_s += bare_seconds(bare_models.value());
    state.ResumeTiming();
  }
  if (photos != k_previews) return state.SkipWithError("the cull did not decide every photo");
  const double n = static_cast<double>(state.iterations());
  state.counters["threads"] = static_cast<double>(runtime::data_parallel_threads());
  state.counters["session_pool"] = budget.session_pool_size;
  state.counters["photos_per_min"] = 60.0 * static_cast<double>(k_previews) * n / cull_s;
  state.counters["bare_photos_per_min"] = 60.0 * static_cast<double>(k_previews) * n / bare_s;
  state.counters["bare_vs_ours"] = bare_s / cull_s;  // 1.0: the cull costs no more than its model runs
}

std::uint64_t peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

// Resets the process's peak resident size to its current size.
bool reset_peak_rss() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

void BM_cull_peak_memory(benchmark::State& state) {
  if (!model_paths().detector) return state.SkipWithError("models could not be generated");
  if (previews().empty()) return state.SkipWithError("previews could not be written");
  const auto small = engagement_manifest(k_students), large = engagement_manifest(4 * k_students);
  lib::AppHandle app;
  double peak_small = 0, peak_large = 0;
  for (auto _ : state) {
    // The smaller first: memory it leaves cached can only raise the larger's
    // figure, never hide its growth.
    if (!reset_peak_rss()) return state.SkipWithError("cannot reset the peak resident size");
    if (cull_seconds(small, app.app_state()) < 0) return state.SkipWithError("the cull failed");
    peak_small = static_cast<double>(peak_rss_kib()) / 1024.0;
    reset_peak_rss();
    if (cull_seconds(large, app.app_state()) < 0) return state.SkipWithError("the cull failed");
    peak_large = static_cast<double>(peak_rss_kib()) / 1024.0;
  }
  state.counters["peak_mib_20_buckets"] = peak_small;
  state.counters["peak_mib_80_buckets"] = peak_large;
  state.counters["peak_80_vs_20"] = peak_small > 0 ? peak_large / peak_small : 0;
}

BENCHMARK(BM_cull_engagement)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_cull_peak_memory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
