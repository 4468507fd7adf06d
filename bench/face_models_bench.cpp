// The face models on compute-realistic stand-ins (random weights, the real
// eye network): our path (resize, tensor, run, decoding) beside bare session
// runs on tensors built beforehand, in the same run, and the per-photo stack
// on one worker against all cores.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_faces.hpp"
#include "bench_support.hpp"
#include "imaging/culling/ml/expression.hpp"
#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/ml/face_detection.hpp"
#include "imaging/culling/ml/face_landmarks.hpp"
#include "imaging/culling/ml/inference.hpp"
#include "runtime/data_parallel.hpp"

namespace {

namespace fs = std::filesystem;
namespace ml = imaging::culling::ml;
using bench::Clock;
using imaging::media::Image;

// A preview-sized photo (not a multiple of 32, so the detector resizes) with
// four 96-pixel faces: two bright ones whose eyes are plainly open and two
// darker ones whose eyes fall in the band the eye network decides.
constexpr std::uint32_t k_photo_w = 636, k_photo_h = 476;
// The two darker faces have two eyes each, which gives the four network eyes. run_bare repeats its
// calls by these counts and BM_photo_stack checks the real stack against them, so they must change
// together with the painted photo.
constexpr std::size_t k_faces = 4, k_network_eyes = 4;

// Starts from a black RGB image and paints a two by two grid of faces. The flag passed to
// paint_face is set for the left column (x = 64) and clear for the right one (x = 320).
Image bench_photo() {
  Image photo{k_photo_w, k_photo_h, 3, std::vector<std::uint8_t>(std::size_t{k_photo_w} * k_photo_h * 3, 0)};
  const std::uint32_t origins[k_faces][2] = {{64, 64}, {320, 64}, {64, 288}, {320, 288}};
  for (std::size_t f = 0; f < k_faces; ++f) bench::paint_face(photo, origins[f][0], origins[f][1], f % 2 == 0);
  return photo;
}

// Copies the part of the box that lies inside the photo, with box edges truncated to whole pixels.
// A box at x = -5 with width 100 becomes columns 0 to 94, so the crop is 95 wide.
Image crop_of(const Image& photo, const ml::FaceDetection& d) {
  const auto clamp = [](float v, std::uint32_t hi) {
    // Clamping happens while the value is still a float, because converting a negative float to an
    // unsigned integer is undefined.
    return static_cast<std::uint32_t>(std::clamp(v, 0.0f, static_cast<float>(hi)));
  };
  const std::uint32_t x0 = clamp(d.x, photo.width), y0 = clamp(d.y, photo.height);
  const std::uint32_t x1 = clamp(d.x + d.width, photo.width), y1 = clamp(d.y + d.height, photo.height);
  Image crop{x1 - x0, y1 - y0, 3, {}};
  for (std::uint32_t y = y0; y < y1; ++y) {
    // Pixels are stored row by row with three bytes each, so the offset is (y * width + x0) * 3.
    // The cast to size_t comes first so that the product is computed in the wider type.
    const auto* row = &photo.pixels[(std::size_t{y} * photo.width + x0) * 3];
    crop.pixels.insert(crop.pixels.end(), row, row + std::size_t{crop.width} * 3);
  }
  return crop;
}

// Bundles the handles for one pool size, so the same stack code can run on single-session pools or
// on pools with a session per worker.
struct Pools {
  ml::ModelHandle<ml::CenterFaceModel> detector;
  ml::ModelHandle<ml::FaceLandmarkerModel> landmarker;
  ml::ModelHandle<ml::EyeStateClassifier> eye;
  ml::ModelHandle<ml::ExpressionClassifier> expression;
};

// Loads all four models with pools of n. If one fails the result is empty, so a caller never gets
// a partly filled set.
std::optional<Pools> pools(std::size_t n) {
  const auto& p = bench::face_model_files();
  auto d = ml::ModelHandle<ml::CenterFaceModel>::pool_sized(n, p.detector);
  auto l = ml::ModelHandle<ml::FaceLandmarkerModel>::pool_sized(n, p.landmarker);
  auto e = ml::ModelHandle<ml::EyeStateClassifier>::pool_sized(n, p.eye_state);
  auto x = ml::ModelHandle<ml::ExpressionClassifier>::pool_sized(n, p.expression);
  if (!d || !l || !e || !x) return std::nullopt;
  return Pools{std::move(d).value(), std::move(l).value(), std::move(e).value(), std::move(x).value()};
}

// What run_stack saw on its way. The benchmarks compare it with the expected counts before
// trusting a timing, since a stack that misses faces does less work.
struct StackCount {
  std::size_t faces = 0, network_eyes = 0;
};

// One photo through the four models, as the cull's face stack runs them.
StackCount run_stack(const Pools& models, const Image& photo) {
  StackCount count;
  const auto faces = models.detector.with([&](ml::CenterFaceModel& m) { return ml::detect(m, photo, 30); });
  // A failed detection ends with both counts at zero, which the check in BM_photo_stack then
  // reports.
  if (!faces) return count;
  for (const auto& face : faces.value()) {
    const Image crop = crop_of(photo, face);
    const auto lm = models.landmarker.with([&](ml::FaceLandmarkerModel& m) { return ml::extract(m, crop); });
    // A face without landmarks is left out of the count and skips the two classifiers, which keeps
    // count.faces equal to the faces that went through the whole stack.
    if (!lm) continue;
    ++count.faces;
    for (const auto& eye : {ml::k_left_eye_points, ml::k_right_eye_points}) {
      // Counts the eyes whose ratio lies in the band from 0.18 to 0.25, both ends included. The
      // comparison adds 0 or 1: a ratio of 0.20 adds one, 0.30 adds nothing. This is only a tally
      // and doesn't steer the classify call below.
      const float ratio = ml::ear_for_eye(lm.value(), eye);
      count.network_eyes += ratio >= 0.18f && ratio <= 0.25f;
    }
    const auto eyes = models.eye.with([&](ml::EyeStateClassifier& m) { return ml::classify(m, crop, lm.value()); });
    benchmark::DoNotOptimize(eyes);
    const auto expr = models.expression.with([&](ml::ExpressionClassifier& m) { return ml::classify(m, crop); });
    benchmark::DoNotOptimize(expr);
  }
  return count;
}

// Fills w * h * 3 floats with a ramp that repeats every 251 elements, so values run from 0 to
// 250/251 and stay below 1. Element 252, for example, is 1/251.
std::vector<float> tensor(std::uint32_t w, std::uint32_t h) {
  std::vector<float> t(std::size_t{w} * h * 3);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(i % 251) / 251.0f;
  return t;
}

// The same model calls as one photo's stack, on prebuilt tensors.
void run_bare(const Pools& models) {
  // Built on the first call and only read afterwards. Initialisation of local statics is
  // thread-safe, so workers of a parallel_for may arrive here together.
  static const auto det = tensor(640, 480), lm = tensor(192, 192), eye = tensor(32, 32), expr = tensor(224, 224);
  // Shapes are batch, channels, height, width, while tensor takes width first. The detector's 640
  // by 480 input is therefore written 480, 640, and both describe 921,600 floats.
  const std::int64_t det_shape[4] = {1, 3, 480, 640}, lm_shape[4] = {1, 3, 192, 192}, eye_shape[4] = {1, 3, 32, 32},
                     expr_shape[4] = {1, 3, 224, 224};
  models.detector.with([&](ml::CenterFaceModel& m) { benchmark::DoNotOptimize(m.session.run(det, det_shape)); });
  // One detector run, four landmarker runs, four expression runs and the four eye runs below make
  // 13 session runs per photo.
  for (std::size_t f = 0; f < k_faces; ++f) {
    models.landmarker.with([&](ml::FaceLandmarkerModel& m) { benchmark::DoNotOptimize(m.session.run(lm, lm_shape)); });
    models.expression.with([&](ml::ExpressionClassifier& m) { benchmark::DoNotOptimize(m.session.run(expr, expr_shape)); });
  }
  for (std::size_t e = 0; e < k_network_eyes; ++e)
    models.eye.with([&](ml::EyeStateClassifier& m) { benchmark::DoNotOptimize(m.session.run(eye, eye_shape)); });
}

// Our call and the bare run alternate within each iteration, so both see
// the same machine; the counter is bare / ours (1.0: no overhead at all).
template <class Ours, class Bare>
void against_bare(benchmark::State& state, Ours ours, Bare bare) {
  // Both sides are summed with our own clock because the library's timer is paused around the bare
  // run and so covers only our call.
  double ours_s = 0, bare_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    ours();
    ours_s += bench::seconds_since(start);
    state.PauseTiming();
    start = Clock::now();
    bare();
    bare_s += bench::seconds_since(start);
    state.ResumeTiming();
  }
  // Sums are in seconds, so 1e3 turns the mean per iteration into milliseconds.
  state.counters["ours_ms"] = 1e3 * ours_s / static_cast<double>(state.iterations());
  state.counters["bare_ms"] = 1e3 * bare_s / static_cast<double>(state.iterations());
  // With 10 ms for ours and 9 ms bare the counter reads 0.9, meaning a tenth of our time goes
  // outside the session run. The test avoids a division by zero.
  state.counters["bare_vs_ours"] = ours_s > 0 ? bare_s / ours_s : 0;
}

// The models are loaded once and shared by all benchmarks that ask for them. A failed load is
// remembered too, so later callers get null again without another try. The pointer refers to a
// static and must not be freed.
const Pools* single_pools() {
  static const auto p = pools(1);
  return p ? &*p : nullptr;
}

void BM_detector(benchmark::State& state) {
  const Pools* models = single_pools();
  if (!models) return state.SkipWithError("models could not be generated or loaded");
  static const Image photo = bench_photo();
  // 636 by 476 rounded up to multiples of 32 is 640 by 480, so the bare run gets a tensor of that
  // size.
  static const auto input = tensor(640, 480);
  const std::int64_t shape[4] = {1, 3, 480, 640};
  // An untimed trial run. Decoding cost depends on what is found, so the benchmark skips itself
  // unless exactly the four painted faces come back.
  const auto faces = models->detector.with([&](ml::CenterFaceModel& m) { return ml::detect(m, photo, 30); });
  if (!faces || faces->size() != k_faces) return state.SkipWithError("the bench photo's faces were not all found");
  against_bare(
      state, [&] { benchmark::DoNotOptimize(models->detector.with([&](auto& m) { return ml::detect(m, photo, 30); })); },
      [&] { models->detector.with([&](auto& m) { benchmark::DoNotOptimize(m.session.run(input, shape)); }); });
}

void BM_landmarker(benchmark::State& state) {
  const Pools* models = single_pools();
  if (!models) return state.SkipWithError("models could not be generated or loaded");
  // A fixed box starting two pixels up and left of the first painted face at (64, 64). Using
  // constants keeps the detector's output from affecting this measurement.
  static const Image face = crop_of(bench_photo(), [] {
    ml::FaceDetection d;
    d.x = 62, d.y = 62, d.width = 95, d.height = 95;
    return d;
  }());
  static const auto input = tensor(192, 192);
  const std::int64_t shape[4] = {1, 3, 192, 192};
  against_bare(
      state, [&] { benchmark::DoNotOptimize(models->landmarker.with([&](auto& m) { return ml::extract(m, face); })); },
      [&] { models->landmarker.with([&](auto& m) { benchmark::DoNotOptimize(m.session.run(input, shape)); }); });
}

void BM_eye_state_network(benchmark::State& state) {
  const Pools* models = single_pools();
  if (!models) return state.SkipWithError("models could not be generated or loaded");
  // This box frames the second face, painted at (320, 64), one of the darker pair whose eyes are
  // meant for the network.
  static const Image face = crop_of(bench_photo(), [] {
    ml::FaceDetection d;
    d.x = 318, d.y = 62, d.width = 95, d.height = 95;
    return d;
  }());
  // Landmarks are extracted once before the loop, so their cost stays out of the eye timing.
  const auto lm = models->landmarker.with([&](auto& m) { return ml::extract(m, face); });
  if (!lm) return state.SkipWithError("no landmarks");
  static const auto input = tensor(32, 32);
  const std::int64_t shape[4] = {1, 3, 32, 32};
  against_bare(
      state,
      [&] {
        // Calls the network step for the left eye directly, so one iteration stands against one
        // bare session run. ml::classify takes the whole face and would not compare one to one.
        benchmark::DoNotOptimize(models->eye.with(
            [&](auto& m) { return ml::cnn_classify_eye(m, face, lm.value(), ml::EyeSide::Left); }));
      },
      [&] { models->eye.with([&](auto& m) { benchmark::DoNotOptimize(m.session.run(input, shape)); }); });
}

void BM_expression(benchmark::State& state) {
  const Pools* models = single_pools();
  if (!models) return state.SkipWithError("models could not be generated or loaded");
  static const Image face = crop_of(bench_photo(), [] {
    ml::FaceDetection d;
    d.x = 62, d.y = 62, d.width = 95, d.height = 95;
    return d;
  }());
  // Same size as the expression tensor in run_bare, so the two benchmarks can be read side by
  // side.
  static const auto input = tensor(224, 224);
  const std::int64_t shape[4] = {1, 3, 224, 224};
  against_bare(
      state, [&] { benchmark::DoNotOptimize(models->expression.with([&](auto& m) { return ml::classify(m, face); })); },
      [&] { models->expression.with([&](auto& m) { benchmark::DoNotOptimize(m.session.run(input, shape)); }); });
}

void BM_photo_stack(benchmark::State& state) {
  const Pools* models = single_pools();
  if (!models) return state.SkipWithError("models could not be generated or loaded");
  static const Image photo = bench_photo();
  // Run once before timing. run_bare makes a fixed number of calls, so the comparison only holds
  // if the real stack handles four faces and four network eyes.
  const auto count = run_stack(*models, photo);
  if (count.faces != k_faces || count.network_eyes != k_network_eyes)
    return state.SkipWithError(("the bench photo gave " + std::to_string(count.faces) + " faces and " +
                                std::to_string(count.network_eyes) + " eyes for the network, not 4 and 4")
                                   .c_str());
  against_bare(state, [&] { benchmark::DoNotOptimize(run_stack(*models, photo)); }, [&] { run_bare(*models); });
}

// Photos per second through the stack on the calling thread alone (pools of
// one session) and on the whole data-parallel pool (a session per worker).
void BM_photo_stack_all_cores(benchmark::State& state) {
  const std::size_t threads = runtime::data_parallel_threads();
  // One session per worker, so that workers need not wait for each other's session. Kept static
  // because loading is costly and must stay out of the loop.
  static const auto all = pools(runtime::data_parallel_threads());
  const Pools* one = single_pools();
  if (!all || !one) return state.SkipWithError("models could not be generated or loaded");
  static const Image photo = bench_photo();
  // Work grows with the machine: 8 threads process 64 photos per iteration, enough for the workers
  // to share the load evenly.
  const std::size_t photos = threads * 8;
  double one_s = 0, all_s = 0, bare_one_s = 0, bare_all_s = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The index is ignored because each task runs the same photo, which is only read.
    runtime::parallel_for(photos, [&](std::size_t) { benchmark::DoNotOptimize(run_stack(*all, photo)); });
    all_s += bench::seconds_since(start);
    // From here to ResumeTiming the library's timer stands still, so its reported time is that of
    // our parallel run alone. The other three runs show up only in the counters.
    state.PauseTiming();
    start = Clock::now();
    for (std::size_t i = 0; i < photos; ++i) benchmark::DoNotOptimize(run_stack(*one, photo));
    one_s += bench::seconds_since(start);
    // The same model calls without our code: how far the machine itself
    // scales the runtime's sessions.
    start = Clock::now();
    runtime::parallel_for(photos, [&](std::size_t) { run_bare(*all); });
    bare_all_s += bench::seconds_since(start);
    start = Clock::now();
    for (std::size_t i = 0; i < photos; ++i) run_bare(*one);
    bare_one_s += bench::seconds_since(start);
    state.ResumeTiming();
  }
  // Photos over all iterations, matching the sums above: 3 iterations of 64 photos give 192.
  const double n = static_cast<double>(state.iterations() * photos);
  state.counters["threads"] = static_cast<double>(threads);
  state.counters["photos_per_s_1"] = n / one_s;
  state.counters["photos_per_s_all"] = n / all_s;
  // Speedup divided by threads, with 1.0 for perfect scaling. If one worker takes 8 s and 8
  // threads take 1.25 s, the speedup is 6.4 and the efficiency 0.8.
  state.counters["efficiency"] = (one_s / all_s) / static_cast<double>(threads);
  // The ceiling to judge efficiency by: when both are equally low, the limit lies in the sessions
  // or the machine and not in our code around them.
  state.counters["bare_efficiency"] = (bare_one_s / bare_all_s) / static_cast<double>(threads);
}

BENCHMARK(BM_detector)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_landmarker)->Unit(benchmark::kMillisecond)->MinTime(1.0);
// The library's own time is shown in microseconds here, but the ours_ms and bare_ms counters stay
// in milliseconds.
BENCHMARK(BM_eye_state_network)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_expression)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_photo_stack)->Unit(benchmark::kMillisecond)->MinTime(3.0);
// Wall time is needed because the work runs on pool threads, which the default CPU time of the
// calling thread would miss.
BENCHMARK(BM_photo_stack_all_cores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
