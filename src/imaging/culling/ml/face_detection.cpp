/*
 * Finds faces in a photo by running the model on a resized copy and decoding its four output maps
 * into boxes. detect drives the whole path: resize and tensor, session run, size checks on the
 * outputs, peaks, minimum size, sort, suppression, then scaling back to photo pixels. The checks
 * must come before collect_peaks, which indexes the maps without bounds tests, and the sort before
 * nms, which trusts the order it is given. The pixel and tensor buffers live in the model, so each
 * call overwrites those of the one before.
 */
#include "imaging/culling/ml/face_detection.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "imaging/culling/ml/inference.hpp"

namespace imaging::culling::ml {
namespace {

base::Failure<errors::ImagingError> runtime_error(std::string detail) {
  return base::fail(errors::ImagingError(errors::ImagingError::OnnxRuntime{std::move(detail)}));
}

// The next multiple of 32: 1000 gives 1024, 1024 stays, 0 stays 0. The sum is made in 64 bits so
// that it cannot wrap, and the cap is the largest multiple of 32 that fits 32 bits.
std::uint32_t round_up_32(std::uint32_t side) {
  const std::uint64_t rounded = (static_cast<std::uint64_t>(side) + 31) / 32 * 32;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(rounded, 0xFFFFFFE0u));
}

// Checks that an output holds at least `channels` grid planes.
base::Result<void, errors::ImagingError> holds_planes(const FloatOutput& out, const char* name, std::size_t channels,
                                                      std::size_t area) {
  // Dividing instead of multiplying channels by area keeps the test free of overflow. An empty
  // grid passes, since nothing will be read from it.
  if (area != 0 && channels > out.values.size() / area)
    return runtime_error(std::string(name) + " output holds " + std::to_string(out.values.size()) +
                         " values, expected at least " + std::to_string(channels) + " × " + std::to_string(area));
  return {};
}

}  // namespace

// Expects one heatmap plane, two scale planes, two offset planes and ten landmark planes of h × w
// values each; detect checks this before the call.
std::vector<FaceDetection> collect_peaks(const DetectorMaps& maps, float threshold) {
  std::vector<FaceDetection> out;
  const std::size_t h = maps.h, w = maps.w, area = h * w;
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t c = y * w + x;
      const float v = maps.heatmap[c];
      if (v < threshold) continue;
      bool is_max = true;
      // The 3 × 3 window is clipped at the grid's edges. Equality also disqualifies, so two equal
      // neighbours rule each other out. Comparisons with NaN are false, so a NaN neighbour never
      // rules a cell out and a NaN cell is kept as a peak.
      for (std::size_t ny = y == 0 ? 0 : y - 1; is_max && ny <= std::min(y + 1, h - 1); ++ny)
        for (std::size_t nx = x == 0 ? 0 : x - 1; nx <= std::min(x + 1, w - 1); ++nx)
          if ((ny != y || nx != x) && maps.heatmap[ny * w + nx] >= v) {
            is_max = false;
            break;
          }
      if (!is_max) continue;
      // Plane 0 holds the height and plane 1 the width, as logarithms of a size in cells of 4
      // input pixels: a value of 2 gives e² × 4, about 29.6 pixels.
      const float s0 = std::exp(maps.scale[c]) * 4.0f;
      const float s1 = std::exp(maps.scale[area + c]) * 4.0f;
      const float o0 = maps.offset[c];
      const float o1 = maps.offset[area + c];
      FaceDetection d;
      // Cell centre plus offset, in input pixels, less half the box. With x = 10, o1 = 0.25 and s1
      // = 20 the centre is 43 and the left edge 33.
      d.x = (static_cast<float>(x) + o1 + 0.5f) * 4.0f - s1 * 0.5f;
      d.y = (static_cast<float>(y) + o0 + 0.5f) * 4.0f - s0 * 0.5f;
      d.width = s1;
      d.height = s0;
      for (std::size_t j = 0; j < 5; ++j) {
        // The planes come in y, x pairs, as fractions of the box from its top left corner; the
        // result stores x first.
        d.keypoints[2 * j] = std::fma(maps.landmarks[(2 * j + 1) * area + c], s1, d.x);
        d.keypoints[2 * j + 1] = std::fma(maps.landmarks[2 * j * area + c], s0, d.y);
      }
      d.score = v;
      out.push_back(d);
    }
  }
  return out;
}

bool meets_min_face(const FaceDetection& d, float minimum) {
  // fmin passes over one NaN side; two give NaN, which fails the test.
  return minimum <= std::fmin(d.width, d.height);
}

float iou(const FaceDetection& a, const FaceDetection& b) {
  // fmin and fmax pass over a NaN argument.
  const float ox = std::fmax(std::fmin(a.x + a.width, b.x + b.width) - std::fmax(a.x, b.x), 0.0f);
  const float oy = std::fmax(std::fmin(a.y + a.height, b.y + b.height) - std::fmax(a.y, b.y), 0.0f);
  const float inter = (std::isnan(ox) ? 0.0f : ox) * (std::isnan(oy) ? 0.0f : oy);
  // Leaving here also avoids 0 / 0 for two empty boxes. Otherwise, two 10 × 10 boxes shifted by 5
  // along one axis share 50 of 150, about 0.33, which exceeds the default limit of 0.3.
  if (inter == 0.0f) return 0.0f;
  const float uni = std::fmax(b.width, 0.0f) * std::fmax(b.height, 0.0f) +
                    std::fmax(a.width, 0.0f) * std::fmax(a.height, 0.0f) - inter;
  if (uni <= 0.0f) return 0.0f;
  return inter / uni;
}

std::vector<FaceDetection> nms(const std::vector<FaceDetection>& sorted, float threshold) {
  std::vector<bool> suppressed(sorted.size(), false);
  std::vector<FaceDetection> kept;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // A suppressed box suppresses nothing itself: if A removes B, a box C that overlaps only B
    // survives.
    if (suppressed[i]) continue;
    for (std::size_t k = i + 1; k < sorted.size(); ++k)
      if (!suppressed[k] && iou(sorted[i], sorted[k]) >= threshold) suppressed[k] = true;
    kept.push_back(sorted[i]);
  }
  return kept;
}

base::Result<std::vector<FaceDetection>, errors::ImagingError> detect(CenterFaceModel& model,
                                                                      const media::Image& photo,
                                                                      std::uint32_t min_face_px) {
  const std::uint32_t in_w = round_up_32(photo.width), in_h = round_up_32(photo.height);
  // A failed resize is no error here: it logs a warning and leaves an all-zero picture, on which
  // the model still runs.
  resize_rgb_into(photo, in_w, in_h, model.rgb);
  to_nchw_f32_into(model.rgb, in_w, in_h, preprocess, model.input);
  const std::int64_t shape[4] = {1, 3, in_h, in_w};
  auto run = model.session.run(model.input, shape);
  if (!run) return runtime_error(run.error());
  const SessionOutputs& outputs = run.value();
  FloatOutput maps[4];
  // Outputs are taken by position, not by name: heatmap, scale, offset, landmarks.
  for (std::size_t i = 0; i < 4; ++i) {
    auto out = outputs.floats(i);
    if (!out) return runtime_error(out.error());
    maps[i] = std::move(out).value();
  }
  const auto& heat_shape = maps[0].shape;
  if (heat_shape.size() != 4)
    return runtime_error("heatmap has rank " + std::to_string(heat_shape.size()) + ", expected 4");
  // Negative sizes must be caught before the casts below, which would turn -1 into a huge unsigned
  // number.
  if (heat_shape[2] < 0) return runtime_error("heatmap fh dimension is negative");
  if (heat_shape[3] < 0) return runtime_error("heatmap fw dimension is negative");
  const auto h = static_cast<std::size_t>(heat_shape[2]), w = static_cast<std::size_t>(heat_shape[3]);
  // h × w can only be trusted once it is known to fit the heatmap's values.
  if (w != 0 && h > maps[0].values.size() / w)
    return runtime_error("heatmap holds " + std::to_string(maps[0].values.size()) + " values, fewer than " +
                         std::to_string(h) + " × " + std::to_string(w));
  // Only the heatmap's shape is read. The other maps are held to the same grid by their value
  // counts alone.
  const std::size_t area = h * w;
  if (auto ok = holds_planes(maps[1], "scale", 2, area); !ok) return base::fail(std::move(ok).error());
  if (auto ok = holds_planes(maps[2], "offset", 2, area); !ok) return base::fail(std::move(ok).error());
  if (auto ok = holds_planes(maps[3], "landmarks", 10, area); !ok) return base::fail(std::move(ok).error());

  auto peaks = collect_peaks({maps[0].values, maps[1].values, maps[2].values, maps[3].values, h, w},
                             model.score_threshold);
  // The stricter of the two minimums wins, measured before scaling back. Filtering ahead of nms
  // keeps a box that is too small from suppressing a larger one.
  const auto minimum = static_cast<float>(std::max(model.min_face_px, min_face_px));
  std::erase_if(peaks, [&](const FaceDetection& d) { return !meets_min_face(d, minimum); });
  // A NaN score compares equal to everything; stable_sort stays in bounds
  // whatever the comparator says.
  std::stable_sort(peaks.begin(), peaks.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
  auto kept = nms(peaks, model.nms_iou_threshold);

  // Each side was rounded up on its own, so the axes need separate factors. A photo 1000 wide ran
  // at 1024, so sx is 1.024 and x = 512 maps back to 500.
  const auto sx = static_cast<float>(static_cast<double>(in_w) / photo.width);
  const auto sy = static_cast<float>(static_cast<double>(in_h) / photo.height);
  for (auto& d : kept) {
    d.x /= sx;
    d.width /= sx;
    d.y /= sy;
    d.height /= sy;
    for (std::size_t j = 0; j < 5; ++j) {
      d.keypoints[2 * j] /= sx;
      d.keypoints[2 * j + 1] /= sy;
    }
  }
  return kept;
}

base::Result<CenterFaceModel, errors::ImagingError> CenterFaceModel::load(const std::filesystem::path& path) {
  auto session = build_session(path);
  if (!session) return base::fail(std::move(session).error());
  return CenterFaceModel(std::move(session).value());
}

}  // namespace imaging::culling::ml
