/*
 * Estimates how open each eye of a face crop is. classify computes a height-to-width ratio from
 * six landmarks per eye and settles clear cases by comparing it with two thresholds. An eye whose
 * ratio falls between them, ends included, is cut out of the crop as a padded square and judged by
 * the CNN. The landmarks must be in the crop's own pixel coordinates, because the cut rectangle is
 * taken straight from them.
 */
#include "imaging/culling/ml/eye_state.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "imaging/culling/ml/float_text.hpp"
#include "imaging/culling/ml/inference.hpp"
#include "logging/log.hpp"

namespace imaging::culling::ml {
namespace {

constexpr float k_epsilon = std::numeric_limits<float>::epsilon();

base::Failure<errors::ImagingError> runtime_error(std::string detail) {
  return base::fail(errors::ImagingError(errors::ImagingError::OnnxRuntime{std::move(detail)}));
}

float distance(const Point3& a, const Point3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Linear between the thresholds: with closed 0.2 and open 0.3, a ratio of 0.25 gives 0.5. A gap
// too small to divide by gives 0.5 as well. In classify, the values strictly between the
// thresholds are later replaced by the CNN's answer.
float rule_value(float ratio, float open, float closed) {
  if (ratio >= open) return 1.0f;
  if (ratio <= closed) return 0.0f;
  const float span = open - closed;
  if (span < k_epsilon) return 0.5f;
  return (ratio - closed) / span;
}

// Rounds half away from zero and converts to unsigned 32-bit: negative and
// NaN give 0, anything too large the maximum.
std::uint32_t to_u32(float value) {
  const float r = std::round(value);
  if (!(r > 0.0f)) return 0;
  // As a float this constant rounds up to 2^32, so every value that passes fits; converting a
  // larger one would be undefined behaviour.
  if (r >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(r);
}

// Length of the crop along one axis, cut off at the image edge. Centre 50, half 20, origin 30 and
// side 60 give min(70, 60) - 30 = 30. The length is at least 1 unless the start lies outside the
// image, where no room is left and the result is 0.
std::uint32_t crop_extent(float centre, float half, float origin, std::uint32_t image_side, std::uint32_t start) {
  const float reach = std::fmin(centre + half, static_cast<float>(image_side)) - origin;
  const std::uint32_t extent = to_u32(std::fmax(std::round(reach), 1.0f));
  const std::uint32_t room = start < image_side ? image_side - start : 0;
  return std::min(extent, room);
}

// Needs a rectangle that lies inside the image, since the row copies check no bounds; crop_extent
// ensures this by capping each length to the room after the start.
media::Image cut(const media::Image& rgb, const EyeCropRect& r) {
  if (r.width == 0 || r.height == 0) return media::Image{r.width, r.height, 3, {}};
  media::Image out{r.width, r.height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(r.width) * r.height * 3)};
  for (std::uint32_t y = 0; y < r.height; ++y)
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.row_bytes(),
                rgb.pixels.data() + (static_cast<std::size_t>(r.y) + y) * rgb.row_bytes() + static_cast<std::size_t>(r.x) * 3,
                out.row_bytes());
  return out;
}

}  // namespace

std::string_view eye_side_text(EyeSide side) { return side == EyeSide::Left ? "Left" : "Right"; }

// Adds the distances of point pairs 1-5 and 2-4 and divides by twice the distance 0-3. Two heights
// of 6 over a width of 20 give 12 / 40 = 0.3.
float ear_for_eye(const FaceLandmarks& landmarks, const std::array<std::uint16_t, 6>& indices) {
  const auto& p = landmarks.points;
  const float a = distance(p[indices[1]], p[indices[5]]);
  const float b = distance(p[indices[2]], p[indices[4]]);
  const float c = 2.0f * distance(p[indices[0]], p[indices[3]]);
  // Coinciding end points give 0 instead of a division by zero.
  if (c < k_epsilon) return 0.0f;
  return (a + b) / c;
}

EyeCropRect eye_crop_rect(const FaceLandmarks& landmarks, EyeSide side, std::uint32_t image_width,
                          std::uint32_t image_height) {
  const auto& indices = side == EyeSide::Left ? k_left_eye_points : k_right_eye_points;
  float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
  float max_x = -min_x, max_y = -min_x;
  for (const auto index : indices) {
    const Point3& p = landmarks.points[index];
    min_x = std::fmin(min_x, p.x);
    max_x = std::fmax(max_x, p.x);
    min_y = std::fmin(min_y, p.y);
    max_y = std::fmax(max_y, p.y);
  }
  // A fifth of the extent is added on both sides, with the extent taken as at least 1 pixel so
  // that points on one line still get a margin. Points spanning x 40 to 60 and y 50 to 58 grow to
  // 36 to 64 and 48.4 to 59.6.
  const float pad_x = std::fmax(max_x - min_x, 1.0f) * 0.2f;
  const float pad_y = std::fmax(max_y - min_y, 1.0f) * 0.2f;
  const float lo_x = min_x - pad_x, hi_x = max_x + pad_x, lo_y = min_y - pad_y, hi_y = max_y + pad_y;
  const auto cx = static_cast<float>((static_cast<double>(lo_x) + static_cast<double>(hi_x)) / 2.0);
  const auto cy = static_cast<float>((static_cast<double>(lo_y) + static_cast<double>(hi_y)) / 2.0);
  // The longer side sets both dimensions, so the cut is square before clamping: in the example
  // above half is 14, giving 28 by 28 pixels from (36, 40).
  const float half = std::fmax(hi_x - lo_x, hi_y - lo_y) / 2.0f;
  // Clamping moves the origin but not the far edge, so an eye near the border gets a narrower
  // crop, not a shifted one: centre 5 with half 14 covers 0 to 19.
  const float x0 = std::fmax(cx - half, 0.0f), y0 = std::fmax(cy - half, 0.0f);
  EyeCropRect rect;
  rect.x = to_u32(x0);
  rect.y = to_u32(y0);
  rect.width = crop_extent(cx, half, x0, image_width, rect.x);
  rect.height = crop_extent(cy, half, y0, image_height, rect.y);
  return rect;
}

base::Result<float, errors::ImagingError> cnn_classify_eye(EyeStateClassifier& model, const media::Image& crop,
                                                           const FaceLandmarks& landmarks, EyeSide side) {
  // Only an RGBA crop is converted; an RGB one is cut from directly.
  const media::Image converted = crop.channels == 3 ? media::Image{} : media::to_rgb(crop);
  const media::Image& rgb = crop.channels == 3 ? crop : converted;
  media::Image eye;
  // cut relies on the pixel buffer matching the stated dimensions, so an inconsistent image leaves
  // the eye image empty.
  if (rgb.is_consistent()) eye = cut(rgb, eye_crop_rect(landmarks, side, rgb.width, rgb.height));
  const std::uint32_t size = model.input_size;
  const auto bytes = resize_rgb(eye, size, size);
  // Maps bytes 0 to 255 onto about -0.498 to 0.502, the same for each channel.
  const auto tensor = to_nchw_f32(bytes, size, size, [](std::uint8_t v, std::size_t) {
    return (static_cast<float>(v) - 127.0f) / 255.0f;
  });
  const std::int64_t shape[4] = {1, 3, size, size};
  auto run = model.session.run(tensor, shape);
  if (!run) return runtime_error(run.error());
  auto out = run.value().floats(0);
  if (!out) return runtime_error(out.error());
  if (out->values.size() < 2)
    return runtime_error("eye-state CNN output expected ≥ 2 elements, got " + std::to_string(out->values.size()));
  const float p = out->values[1];
  // A non-finite answer is tolerated as half open, unlike a failed run or a short output, which
  // are errors.
  if (!std::isfinite(p)) {
    LF_WARN("imaging::eye_state", "eye-state CNN produced non-finite open probability (" + float_text(p) + ") for " +
                                      std::string(eye_side_text(side)) + " eye — falling back to neutral 0.5");
    return 0.5f;
  }
  return p;
}

base::Result<EyeState, errors::ImagingError> classify(EyeStateClassifier& model, const media::Image& crop,
                                                      const FaceLandmarks& landmarks) {
  const float open = model.open_threshold, closed = model.closed_threshold;
  const float left = ear_for_eye(landmarks, k_left_eye_points);
  const float right = ear_for_eye(landmarks, k_right_eye_points);
  // The comparisons are strict, so a ratio exactly on a threshold counts as uncertain and goes to
  // the CNN.
  if (left > open && right > open) return EyeState{1.0f, 1.0f, false};
  if (left < closed && right < closed) return EyeState{0.0f, 0.0f, false};
  const auto uncertain = [&](float ratio) { return closed <= ratio && ratio <= open; };
  // One clearly open and one clearly closed eye end here as 1 and 0 without the CNN. With
  // thresholds 0.2 and 0.3, ratios 0.35 and 0.25 keep the left eye at 1 and send just the right
  // one to the model.
  EyeState state{rule_value(left, open, closed), rule_value(right, open, closed), false};
  if (!uncertain(left) && !uncertain(right)) return state;
  state.used_cnn = true;
  if (uncertain(left)) {
    auto p = cnn_classify_eye(model, crop, landmarks, EyeSide::Left);
    // A failure on one eye discards the whole state, even if the other eye was already settled.
    if (!p) return base::fail(std::move(p).error());
    state.left_open = p.value();
  }
  if (uncertain(right)) {
    auto p = cnn_classify_eye(model, crop, landmarks, EyeSide::Right);
    if (!p) return base::fail(std::move(p).error());
    state.right_open = p.value();
  }
  return state;
}

base::Result<EyeStateClassifier, errors::ImagingError> EyeStateClassifier::load(const std::filesystem::path& path) {
  auto session = build_session(path);
  if (!session) return base::fail(std::move(session).error());
  return EyeStateClassifier(std::move(session).value());
}

}  // namespace imaging::culling::ml
