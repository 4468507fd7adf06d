// The score of one face and the crop box of one detection: plain arithmetic
// in single precision, each scoring step after the first one fused
// multiply-add (the culling area is built without implicit ones).
#include <cmath>

#include "imaging/culling/face_stack.hpp"
#include "imaging/culling/face_score_parts.hpp"
#include "imaging/culling/saturating_u32.hpp"

namespace imaging::culling {

FaceWeights FaceWeights::from(const signals::ScoringWeights& w) {
  FaceWeights f;
  f.sharpness = static_cast<float>(w.sharpness_eye_region);
  f.eyes = static_cast<float>(w.eyes_open);
  f.smile = static_cast<float>(w.smile_genuine);
  f.gaze = static_cast<float>(w.gaze_at_camera);
  f.pose = static_cast<float>(w.head_pose_extreme_penalty);
  f.mouth = static_cast<float>(w.mouth_open_penalty);
  f.pleasant = static_cast<float>(w.expression_pleasant_reward);
  f.negative = static_cast<float>(w.expression_negative_penalty);
  f.arousal = static_cast<float>(w.expression_arousal_extreme_penalty);
  return f;
}

std::optional<CropBox> crop_box_of(const ml::FaceDetection& detection, std::uint32_t image_width,
                                   std::uint32_t image_height) {
  CropBox box;
  box.x = std::min(saturating_u32(detection.x), image_width == 0 ? 0 : image_width - 1);
  box.y = std::min(saturating_u32(detection.y), image_height == 0 ? 0 : image_height - 1);
  box.width = std::min(saturating_u32(detection.width), image_width - box.x);
  box.height = std::min(saturating_u32(detection.height), image_height - box.y);
  if (box.width == 0 || box.height == 0) return std::nullopt;
  return box;
}

float score_head(float sharpness_term, float eyes, float smile, float gaze, const FaceWeights& w) {
  float s = sharpness_term * w.sharpness;
  s = std::fma(w.eyes, eyes, s);
  s = std::fma(w.smile, smile, s);
  return std::fma(w.gaze, gaze, s);
}

float score_tail(float head, const signals::FaceSignals& signals, float pleasant, float negative, float arousal,
                 const FaceWeights& w) {
  // fmax and fmin pass over NaN: a NaN angle is ignored, and a NaN
  // difference below counts as 0.
  const float pose = std::fmax(std::fmax(std::fabs(signals.head_yaw_deg) / 90.0f, std::fabs(signals.head_pitch_deg) / 45.0f),
                               std::fabs(signals.head_roll_deg) / 45.0f);
  float s = std::fma(w.pose, -std::fmin(pose, 1.0f), head);
  s = std::fma(w.mouth, -signals.mouth_openness, s);
  s = std::fma(w.pleasant, pleasant * std::fmax(1.0f - signals.mouth_openness, 0.0f), s);
  s = std::fma(w.negative, -negative, s);
  return std::fma(w.arousal, -std::fmax(arousal - 0.6f, 0.0f), s);
}

float score_face(const signals::FaceSignals& signals, const ml::EyeState& eyes, float sharpness, float pleasant,
                 float negative, float arousal, const FaceWeights& weights) {
  // The mean of the two eyes in double, so two huge finite values do not
  // overflow; a sum that is infinite or NaN counts as half open.
  float mean = static_cast<float>((static_cast<double>(eyes.left_open) + static_cast<double>(eyes.right_open)) * 0.5);
  if (!std::isfinite(mean)) mean = 0.5f;
  const float head = score_head(std::tanh(sharpness / 150.0f), mean, signals.smile_score, signals.gaze_at_camera, weights);
  return score_tail(head, signals, pleasant, negative, arousal, weights);
}

}  // namespace imaging::culling
