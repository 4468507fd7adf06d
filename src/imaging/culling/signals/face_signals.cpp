// The six geometric cues of one face. Everything is single precision (the
// culling area is built without implicit fused multiply-adds, so each step
// rounds as written); the midpoint of two values is the one exception, taken
// in double and rounded once.
#include "imaging/culling/signals/face_signals.hpp"

#include <cmath>
#include <limits>

#include "imaging/culling/ml/face_landmarks.hpp"

namespace imaging::culling::signals {
namespace {

constexpr float k_eps = std::numeric_limits<float>::epsilon();
constexpr float k_degrees_per_radian = 57.29578f;

// Mesh points (and the two iris centres of the 488-point view).
constexpr std::size_t k_nose_tip = 1, k_forehead = 10, k_chin = 152;
constexpr std::size_t k_upper_lip = 13, k_lower_lip = 14, k_mouth_left = 61, k_mouth_right = 291;
constexpr std::size_t k_left_outer = 33, k_left_inner = 133, k_right_outer = 263, k_right_inner = 362;
constexpr std::size_t k_left_iris_centre = 478, k_right_iris_centre = 483;

float mid(float a, float b) { return static_cast<float>((static_cast<double>(a) + static_cast<double>(b)) * 0.5); }

struct Point2 {
  float x = 0, y = 0;
};

// How close the iris sits to the eye's centre, scaled by the eye's half
// width: 1 centred, 0 at or beyond the half width. A NaN ratio stays NaN.
float eye_gaze(const ml::Point3& outer, const ml::Point3& inner, const ml::Point3& iris, Point2 centre) {
  // fmax passes over a NaN width: an eye with a NaN corner gets the half width eps.
  const float half_width = std::fmax(std::fabs(outer.x - inner.x) * 0.5f, k_eps);
  const float distance = std::hypot(iris.x - centre.x, iris.y - centre.y);
  const float ratio = distance / half_width;
  return ratio > 1.0f ? 0.0f : 1.0f - ratio;
}

}  // namespace

FaceSignals derive_signals(const ml::FaceLandmarks& landmarks) {
  const auto& p = landmarks.points;
  const Point2 left{mid(p[k_left_outer].x, p[k_left_inner].x), mid(p[k_left_outer].y, p[k_left_inner].y)};
  const Point2 right{mid(p[k_right_outer].x, p[k_right_inner].x), mid(p[k_right_outer].y, p[k_right_inner].y)};
  const float eye_distance = std::hypot(right.x - left.x, right.y - left.y);
  // A NaN distance is not below eps: its signals become NaN, not neutral.
  const bool eyes_apart = !(eye_distance < k_eps);

  FaceSignals s;

  float t = 0.0f;
  if (eyes_apart) {
    const float lip_centre = mid(p[k_upper_lip].y, p[k_lower_lip].y);
    const float lift = mid(lip_centre - p[k_mouth_left].y, lip_centre - p[k_mouth_right].y);
    t = lift / eye_distance * 6.0f;
  }
  s.smile_score = std::fma(std::tanh(t), 0.5f, 0.5f);

  if (eyes_apart) {
    const float midpoint = static_cast<float>((static_cast<double>(left.x) + static_cast<double>(right.x)) * -0.5);
    const float offset = p[k_nose_tip].x + midpoint;
    s.head_yaw_deg = std::atan2(offset, eye_distance * 0.5f) * k_degrees_per_radian;
  }

  const float lower = p[k_chin].y - p[k_nose_tip].y;
  const float upper = p[k_nose_tip].y - p[k_forehead].y;
  const float height = lower + upper;
  if (!(std::fabs(height) < k_eps)) s.head_pitch_deg = std::atan((lower - upper) / height * -2.0f) * k_degrees_per_radian;

  const float left_gaze =
      eye_gaze(p[k_left_outer], p[k_left_inner], landmarks.view_point(k_left_iris_centre), left);
  const float right_gaze =
      eye_gaze(p[k_right_outer], p[k_right_inner], landmarks.view_point(k_right_iris_centre), right);
  s.gaze_at_camera = mid(left_gaze, right_gaze);

  // No guard: coinciding corners give atan2(+0, -0), that is 180 degrees.
  s.head_roll_deg = std::atan2(p[k_right_outer].y - p[k_left_outer].y, -(p[k_right_outer].x - p[k_left_outer].x)) *
                    k_degrees_per_radian;

  const float mouth_width =
      std::hypot(p[k_mouth_left].x - p[k_mouth_right].x, p[k_mouth_left].y - p[k_mouth_right].y);
  if (!(mouth_width < k_eps)) {
    const float gap = std::fabs(p[k_upper_lip].y - p[k_lower_lip].y) / mouth_width;
    s.mouth_openness = gap > 1.0f ? 1.0f : gap;  // NaN stays NaN
  }
  return s;
}

}  // namespace imaging::culling::signals
