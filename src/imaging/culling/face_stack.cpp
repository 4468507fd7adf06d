// The face stack of one photo: detector on the whole preview, then per face
// the landmark path (landmarker, eye state, signals, sharpness, expression)
// or, when the landmarker or the expression model fails it, the keypoint
// fallback. Stateless: many photos run at once on the data-parallel pool.
#include "imaging/culling/face_stack.hpp"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "cache/manifest/types.hpp"
#include "imaging/culling/face_score_parts.hpp"
#include "imaging/culling/signals/sharpness.hpp"
#include "imaging/media/image_crop.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::culling {
namespace {

constexpr std::string_view k_target = "imaging::culling";
constexpr std::uint32_t k_min_face_px = 30;
constexpr float k_eps = 1.1920929e-7f;
constexpr float k_degrees_per_radian = 57.29578f;
// tanh(100 / 150) in single precision: the sharpness a fallback face with a
// crop is credited with.
constexpr float k_fallback_sharpness_term = 0.58278298f;

struct ScoredFace {
  signals::FaceSignals signals;
  ml::EyeState eyes;
  float score = 0.0f;
};

// What every face of one call shares.
struct Call {
  std::string_view photo_id;
  const media::Image& image;
  const FaceModels& models;
  FaceWeights weights;
  float fallback_base_with_crop = 0.0f;
  float fallback_base_without_crop = 0.0f;
};

// Runs `operation` as one timed stage when timing is on; the guard records
// after the result is made, so a failing call is timed as well.
template <class F>
decltype(auto) timed(std::string_view item, std::string_view stage, F&& operation) {
  const auto guard = timing::scope(item, stage);
  return std::forward<F>(operation)();
}

// "(x,y,w,h)" of a crop box, for warnings.
std::string box_text(const CropBox& box) {
  return "(" + std::to_string(box.x) + "," + std::to_string(box.y) + "," + std::to_string(box.width) + "," +
         std::to_string(box.height) + ")";
}

media::Image crop_of(const media::Image& image, const CropBox& box) {
  return media::crop(image, media::Rect{box.x, box.y, box.width, box.height});
}

// The landmark path. Nothing when the face has no crop box or its landmarks
// or expression cannot be had; an eye-state failure fails the photo.
base::Result<std::optional<ScoredFace>, errors::ImagingError> process_one_face(const Call& call,
                                                                               const ml::FaceDetection& detection) {
  const auto box = crop_box_of(detection, call.image.width, call.image.height);
  if (!box) return std::optional<ScoredFace>();
  const auto item = call.photo_id;
  const media::Image crop = timed(item, "cull.crop", [&] { return crop_of(call.image, *box); });

  auto landmarks = timed(item, "cull.landmarker", [&] {
    return call.models.landmarker.with([&](ml::FaceLandmarkerModel& model) { return ml::extract(model, crop); });
  });
  if (!landmarks) {
    LF_WARN(k_target, "face landmarker extract failed for photo=" + std::string(call.photo_id) + " face bbox=" +
                          box_text(*box) + ": " + landmarks.error().message() + " — skipping this face");
    return std::optional<ScoredFace>();
  }
  const ml::FaceLandmarks& lm = landmarks.value();

  auto eyes = timed(item, "cull.eye_state", [&] {
    return call.models.eye_state.with([&](ml::EyeStateClassifier& model) { return ml::classify(model, crop, lm); });
  });
  if (!eyes) return base::fail(std::move(eyes).error());

  const auto face_signals = timed(item, "cull.signals", [&] { return signals::derive_signals(lm); });
  const float sharpness = timed(item, "cull.sharpness", [&] { return signals::sharpness_eye_region(crop, lm); });

  const auto expression = timed(item, "cull.expression", [&] {
    return call.models.expression.with([&](ml::ExpressionClassifier& model) { return ml::classify(model, crop); });
  });
  if (!expression) {
    LF_WARN(k_target, "expression classifier failed for photo=" + std::string(call.photo_id) + " face bbox=" +
                          box_text(*box) + ": " + expression.error().message() + " — skipping this face");
    return std::optional<ScoredFace>();
  }

  const float score = timed(item, "cull.score_face", [&] {
    return score_face(face_signals, eyes.value(), sharpness, expression->pleasant, expression->negative,
                      expression->arousal, call.weights);
  });
  return std::optional<ScoredFace>(ScoredFace{face_signals, eyes.value(), score});
}

// A face scored from the detector's keypoints alone: eyes 1 and 2 give the
// roll and, with the nose (keypoint 3), the yaw; the rest is neutral.
ScoredFace process_one_face_keypoint_fallback(const Call& call, const ml::FaceDetection& detection) {
  const float k1x = detection.keypoints[0], k1y = detection.keypoints[1];
  const float k2x = detection.keypoints[2], k2y = detection.keypoints[3];
  const float k3x = detection.keypoints[4];
  const float m = static_cast<float>(-(static_cast<double>(k1x) + static_cast<double>(k2x)) / 2.0);
  // fmax passes over NaN: the divisor is never NaN or zero.
  const float d = std::fmax(std::fabs(k1x - k2x) * 0.5f, k_eps);
  const float yaw = 1.5f * (std::atan((k3x + m) / d) * k_degrees_per_radian);
  const float roll = std::atan2(k1y - k2y, k1x - k2x) * k_degrees_per_radian;

  ScoredFace face;
  face.signals = signals::FaceSignals{0.5f, 0.5f, yaw, 0.0f, roll, 0.0f};
  face.eyes = ml::EyeState{0.5f, 0.5f, false};

  const auto box = crop_box_of(detection, call.image.width, call.image.height);
  if (!box) {
    face.score = score_tail(call.fallback_base_without_crop, face.signals, 0.0f, 0.0f, 0.0f, call.weights);
    return face;
  }
  const auto item = call.photo_id;
  const media::Image crop = timed(item, "cull.crop_fallback", [&] { return crop_of(call.image, *box); });
  const auto classified = timed(item, "cull.expression_fallback", [&] {
    return call.models.expression.with([&](ml::ExpressionClassifier& model) { return ml::classify(model, crop); });
  });
  ml::ExpressionSignals expression = ml::ExpressionSignals::neutral();
  if (classified) {
    expression = classified.value();
  } else {
    LF_WARN(k_target, "expression classifier failed in keypoint-fallback path for photo=" +
                          std::string(call.photo_id) + ": " + classified.error().message() +
                          " — using neutral expression signals");
  }
  face.score = timed(item, "cull.score_face_fallback", [&] {
    return score_tail(call.fallback_base_with_crop, face.signals, expression.pleasant, expression.negative,
                      expression.arousal, call.weights);
  });
  return face;
}

}  // namespace

base::Result<FaceStackOutput, errors::ImagingError> run_face_stack(const cache::manifest::PhotoRow& row,
                                                                   const media::Image* image, const FaceModels& models,
                                                                   const signals::ScoringProfile& profile) {
  const auto total = timing::scope(row.id, "cull.run_face_stack_total");
  FaceStackOutput output;
  if (image == nullptr) return output;

  auto detections = timed(row.id, "cull.centerface", [&] {
    return models.detector.with(
        [&](ml::CenterFaceModel& model) { return ml::detect(model, *image, k_min_face_px); });
  });
  if (!detections) return base::fail(std::move(detections).error());
  if (detections->empty()) return output;

  Call call{row.id, *image, models, FaceWeights::from(profile.weights)};
  call.fallback_base_with_crop = score_head(k_fallback_sharpness_term, 0.5f, 0.5f, 0.5f, call.weights);
  call.fallback_base_without_crop = score_head(0.0f, 0.5f, 0.5f, 0.5f, call.weights);

  std::vector<float> scores;
  scores.reserve(detections->size());
  float best_score = -std::numeric_limits<float>::infinity();
  for (const auto& detection : detections.value()) {
    auto landmarked = process_one_face(call, detection);
    if (!landmarked) return base::fail(std::move(landmarked).error());
    ScoredFace face;
    if (landmarked.value()) {
      face = *landmarked.value();
    } else {
      face = process_one_face_keypoint_fallback(call, detection);
      output.all_faces_landmarked = false;
    }
    scores.push_back(face.score);
    // Strictly greater: the earlier of two equal faces stays best, and a NaN
    // score never wins.
    if (face.score > best_score) {
      best_score = face.score;
      output.best_signals = face.signals;
      output.best_eye_state = face.eyes;
    }
  }
  for (const float s : scores) output.score = std::fmax(output.score, s);  // NaN scores ignored
  return output;
}

}  // namespace imaging::culling
