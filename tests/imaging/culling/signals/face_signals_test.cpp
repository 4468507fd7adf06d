/*
 * Moves a few landmarks of one synthetic frontal face, runs derive_signals on it and compares a
 * single signal with a value worked out by hand. A table row pairs an edit of the face with a
 * selector for the signal, and the loop builds a fresh face per row, so an edit cannot leak into
 * the next one. Comparison is exact, including the sign of a zero, and a NaN expectation asks for
 * a NaN result. A second test checks the whole record and its JSON text.
 */
#include "imaging/culling/signals/face_signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "imaging/culling/ml/face_landmarks.hpp"

namespace imaging::culling::signals {
namespace {

using ml::FaceLandmarks;

constexpr float k_no_value = std::numeric_limits<float>::quiet_NaN();

void set(FaceLandmarks& lm, std::size_t index, float x, float y) {
  lm.points[index].x = x;
  lm.points[index].y = y;
}
// Writes the position twice, to element 0 of the iris array and to mesh point 468 or 473, so both
// places agree whichever one is read.
void set_iris(FaceLandmarks& lm, bool left, float x, float y) {
  auto& iris = left ? lm.left_iris : lm.right_iris;
  iris[0].x = x, iris[0].y = y;
  set(lm, left ? 468 : 473, x, y);
}

// A frontal face: eye centres (50, 50) and (110, 50), 60 apart, irises on
// them; nose tip on the eye midpoint; forehead, nose and chin evenly spaced;
// a closed level mouth 30 wide with a 4 pixel lip gap.
FaceLandmarks frontal() {
  FaceLandmarks lm;
  set(lm, 33, 40, 50), set(lm, 133, 60, 50);    // left eye, outer and inner corner
  set(lm, 263, 120, 50), set(lm, 362, 100, 50);  // right eye
  set_iris(lm, true, 50, 50), set_iris(lm, false, 110, 50);
  set(lm, 1, 80, 80), set(lm, 10, 80, 20), set(lm, 152, 80, 139);
  set(lm, 13, 80, 110), set(lm, 14, 80, 114), set(lm, 61, 65, 112), set(lm, 291, 95, 112);
  // The chin is at y 139, so nose to chin spans 59 against 60 from forehead to nose; tests that
  // need equal spans move point 152 to 140.
  return lm;
}

struct Case {
  std::string name;
  std::function<void(FaceLandmarks&)> change;
  std::function<float(const FaceSignals&)> field;
  float expected;  // NaN: the signal must be NaN
};

TEST(DeriveSignals, FollowsEachSignalsGeometry) {
  // The lip centre lies at (110 + 114) / 2 = 112. Corners at 102 are 10 above it, which at an eye
  // distance of 60 must give 0.5 + 0.5 * tanh(1), about 0.88. The expected value uses std::fma
  // because that rounds once and the comparison has no tolerance.
  const auto smile = [](const FaceSignals& s) { return s.smile_score; };
  // The score is the mean of both eyes. An offset of (3, 4) has length 5, half of the half width
  // 10, so that eye gives 0.5 and the result is (0.5 + 1) / 2 = 0.75. Past the half width an eye
  // gives 0, not a negative number.
  const auto gaze = [](const FaceSignals& s) { return s.gaze_at_camera; };
  const auto yaw = [](const FaceSignals& s) { return s.head_yaw_deg; };
  // With the forehead at 60, the nose at 80 and the chin at 140 the spans are 20 and 60:
  // difference 40, sum 80, so atan(-1), about -45 degrees.
  const auto pitch = [](const FaceSignals& s) { return s.head_pitch_deg; };
  // Level eyes give atan2(0, 40 - 120), which is 180 and not 0. With point 263 at y 30 the
  // arguments are -20 and -80, about -166 degrees.
  const auto roll = [](const FaceSignals& s) { return s.head_roll_deg; };
  // Lip gap over mouth width, capped at 1: with a width of 30, gaps of 30 and 190 both give 1.
  const auto mouth = [](const FaceSignals& s) { return s.mouth_openness; };
  const auto none = [](FaceLandmarks&) {};
  const std::vector<Case> cases = {
      {"level corners are neutral", none, smile, 0.5f},
      {"corners 10 above the lip centre with eyes 60 apart",
       [](FaceLandmarks& lm) { lm.points[61].y = 102, lm.points[291].y = 102; }, smile,
       std::fma(std::tanh(1.0f), 0.5f, 0.5f)},
      {"corners below the lip centre", [](FaceLandmarks& lm) { lm.points[61].y = 122, lm.points[291].y = 122; },
       smile, std::fma(std::tanh(-1.0f), 0.5f, 0.5f)},
      {"coinciding eye centres give neutral smile",
       [](FaceLandmarks& lm) {
         set(lm, 263, 40, 50), set(lm, 362, 60, 50);
         // This corner height would change the smile if the zero eye distance did not take
         // precedence.
         lm.points[61].y = 0;
       },
       smile, 0.5f},
      {"irises centred", none, gaze, 1.0f},
      // left half width 10: an offset of 5 gives 0.5 for that eye
      {"left iris off by half the half width", [](FaceLandmarks& lm) { set_iris(lm, true, 55, 50); }, gaze, 0.75f},
      {"iris offset counts both axes", [](FaceLandmarks& lm) { set_iris(lm, true, 53, 54); }, gaze, 0.75f},
      {"left iris beyond the half width", [](FaceLandmarks& lm) { set_iris(lm, true, 50, 70); }, gaze, 0.5f},
      {"both irises beyond", [](FaceLandmarks& lm) { set_iris(lm, true, 50, 70), set_iris(lm, false, 0, 0); }, gaze,
       0.0f},
      {"an eye narrower than 2 eps has the half width eps",
       [](FaceLandmarks& lm) {
         set(lm, 33, 50, 50), set(lm, 133, 50, 50);
         set_iris(lm, true, 50, 50.0001f);
       },
       gaze, 0.5f},
      {"NaN iris makes gaze NaN", [](FaceLandmarks& lm) { set_iris(lm, false, k_no_value, 50); }, gaze, k_no_value},
      {"nose on the eye midpoint", none, yaw, 0.0f},
      {"nose right by half the eye distance", [](FaceLandmarks& lm) { lm.points[1].x = 110; }, yaw, 45.0f},
      {"nose left by half the eye distance", [](FaceLandmarks& lm) { lm.points[1].x = 50; }, yaw, -45.0f},
      {"coinciding eye centres give yaw 0",
       [](FaceLandmarks& lm) { set(lm, 263, 40, 50), set(lm, 362, 60, 50), lm.points[1].x = 500; }, yaw, 0.0f},
      {"lower equal to upper gives -0", [](FaceLandmarks& lm) { lm.points[152].y = 140; }, pitch, -0.0f},
      {"lower + upper within eps gives +0", [](FaceLandmarks& lm) { lm.points[152].y = 20, lm.points[1].y = 20; },
       pitch, 0.0f},
      {"chin farther from the nose than the forehead",
       [](FaceLandmarks& lm) { lm.points[10].y = 60, lm.points[152].y = 140; }, pitch,
       std::atan(40.0f / 80.0f * -2.0f) * 57.29578f},
      {"level eyes, 33 left of 263", none, roll, 180.0f},
      {"263 higher than 33", [](FaceLandmarks& lm) { lm.points[263].y = 30; }, roll,
       std::atan2(-20.0f, -80.0f) * 57.29578f},
      {"coinciding outer corners", [](FaceLandmarks& lm) { lm.points[263] = lm.points[33]; }, roll, 180.0f},
      {"closed mouth", none, mouth, 4.0f / 30.0f},
      {"lip gap equal to the width", [](FaceLandmarks& lm) { lm.points[14].y = 140; }, mouth, 1.0f},
      {"lip gap beyond the width", [](FaceLandmarks& lm) { lm.points[14].y = 300; }, mouth, 1.0f},
      {"corners within eps", [](FaceLandmarks& lm) { lm.points[291] = lm.points[61]; }, mouth, 0.0f},
      {"NaN eye corner makes smile NaN", [](FaceLandmarks& lm) { lm.points[362].y = k_no_value; }, smile, k_no_value},
      {"NaN eye corner makes yaw NaN", [](FaceLandmarks& lm) { lm.points[362].y = k_no_value; }, yaw, k_no_value},
      {"NaN chin makes pitch NaN", [](FaceLandmarks& lm) { lm.points[152].y = k_no_value; }, pitch, k_no_value},
      {"NaN lip makes mouth NaN", [](FaceLandmarks& lm) { lm.points[14].y = k_no_value; }, mouth, k_no_value},
      {"NaN corner makes the mouth width NaN", [](FaceLandmarks& lm) { lm.points[61].x = k_no_value; }, mouth, k_no_value},
  };
  for (const auto& c : cases) {
    auto lm = frontal();
    c.change(lm);
    const float got = c.field(derive_signals(lm));
    // NaN compares unequal to itself, so EXPECT_EQ would fail even on the right answer.
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.name;
      // EXPECT_EQ takes -0.0 and 0.0 as equal; the sign has to be compared separately.
      EXPECT_EQ(std::signbit(got), std::signbit(c.expected)) << c.name;
    }
  }
}

TEST(DeriveSignals, TheFrontalFaceAsAWhole) {
  auto lm = frontal();
  // Makes both vertical spans 60, so the pitch is a negative zero, which the JSON text below must
  // keep as -0.0.
  lm.points[152].y = 140;
  const FaceSignals expected{0.5f, 1.0f, 0.0f, -0.0f, 180.0f, 4.0f / 30.0f};
  EXPECT_EQ(derive_signals(lm), expected);
  EXPECT_EQ(face_signals_json(derive_signals(lm)),
            R"({"smile_score":0.5,"gaze_at_camera":1.0,"head_yaw_deg":0.0,"head_pitch_deg":-0.0,)"
            R"("head_roll_deg":180.0,"mouth_openness":0.13333334})");
}

}  // namespace
}  // namespace imaging::culling::signals
