/*
 * Checks how the openness of each eye is decided: from the aspect ratio of its landmarks when that
 * is clear, and by the network when it lies in an uncertain band. The helpers build landmarks with
 * a chosen ratio per eye and a plain grey image, and classify() joins both with a loaded test
 * model. Further cases cover the crop rectangle at image edges, bad network answers, an eye
 * outside the image, and the chain from the landmarker to the classifier.
 */
#include "imaging/culling/ml/eye_state.hpp"

#include <gtest/gtest.h>

#include "logging/log_capture.hpp"
#include "support/test_models.hpp"

namespace imaging::culling::ml {
namespace {

using test_support::test_model;

// EXPECT is used because the fatal ASSERT macros work only in functions returning void; the
// message still shows why a session failed.
EyeStateClassifier load_eye_state(const char* name) {
  auto session = build_session(test_model(name));
  EXPECT_TRUE(session) << session.error().message();
  return EyeStateClassifier(std::move(session).value());
}

// An eye 40 pixels wide at height 40 whose lids sit `ratio` × 20 above and
// below: its aspect ratio is `ratio`.
void place_eye(FaceLandmarks& lm, const std::array<std::uint16_t, 6>& p, float left, float ratio) {
  // For ratio 0.3, a is 6: both lid pairs stand 12 apart over a width of 40, and 12 / 40 is 0.3.
  const float a = ratio * 20.0f;
  lm.points[p[0]] = {left, 40, 0};
  lm.points[p[3]] = {left + 40, 40, 0};
  lm.points[p[1]] = {left + 13, 40 - a, 0};
  lm.points[p[2]] = {left + 27, 40 - a, 0};
  lm.points[p[4]] = {left + 27, 40 + a, 0};
  lm.points[p[5]] = {left + 13, 40 + a, 0};
}

// The left eye spans x 10 to 50 and the right 60 to 100, both around y 40, so they fit the
// 100-pixel image used by the tests.
FaceLandmarks eyes(float left_ratio, float right_ratio) {
  FaceLandmarks lm;
  place_eye(lm, k_left_eye_points, 10, left_ratio);
  place_eye(lm, k_right_eye_points, 60, right_ratio);
  return lm;
}

media::Image grey(std::uint32_t side, std::uint8_t value) {
  return {side, side, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 3, value)};
}

// When left_by_cnn is set, the left value comes from the network and is only checked to lie in 0
// to 1. The right eye is settled by its ratio in each case and compared exactly.
struct FusionCase {
  std::string name;
  float left, right;
  bool left_by_cnn;
  float right_open;
  bool used_cnn;
};

TEST(EyeState, FusesTheRatiosAndAsksTheNetworkOnlyInTheBand) {
  auto model = load_eye_state("open_closed_eye.onnx");
  // The cases pin the band's edges: 0.26 is open and 0.17 closed without the network, while
  // exactly 0.25 still asks it. One uncertain eye is enough to set used_cnn.
  const std::vector<FusionCase> cases = {
      {"BothOpen", 0.30f, 0.26f, false, 1.0f, false},
      {"BothClosed", 0.10f, 0.17f, false, 0.0f, false},
      {"UpperBoundIsUncertain", 0.25f, 0.30f, true, 1.0f, true},
      {"OneOpenOneClosed", 0.30f, 0.10f, false, 0.0f, false},
  };
  for (const auto& c : cases) {
    const auto lm = eyes(c.left, c.right);
    EXPECT_NEAR(ear_for_eye(lm, k_left_eye_points), c.left, 1e-6f) << c.name;
    const auto state = classify(model, grey(100, 128), lm);
    ASSERT_TRUE(state) << c.name << ": " << state.error().message();
    EXPECT_EQ(state->used_cnn, c.used_cnn) << c.name;
    EXPECT_EQ(state->right_open, c.right_open) << c.name;
    if (c.left_by_cnn) {
      EXPECT_GE(state->left_open, 0.0f) << c.name;
      EXPECT_LE(state->left_open, 1.0f) << c.name;
    } else {
      // The cases that reach this branch have left ratios of 0.30 or 0.10, well clear of the band,
      // so a single cut at 0.25 tells the expected value.
      EXPECT_EQ(state->left_open, c.left > 0.25f ? 1.0f : 0.0f) << c.name;
    }
  }
}

TEST(EyeState, CoincidingCornersGiveRatioZero) {
  FaceLandmarks lm = eyes(0.3f, 0.3f);
  // Points 33 and 133 are the two corners, so the eye's width becomes 0 while its lids stay 12
  // apart. A plain division would give infinity; the ratio must be 0.
  lm.points[133] = lm.points[33];
  EXPECT_EQ(ear_for_eye(lm, k_left_eye_points), 0.0f);
}

TEST(EyeState, AnEyeAtTheCornerIsCutShorterNotShifted) {
  FaceLandmarks lm;
  for (const auto index : k_left_eye_points) lm.points[index] = {2, 2, 0};
  // One corner moves away from five coinciding points, giving a box 10 wide and 2 high. Around the
  // centre y of 3 the crop would run from -4 to 10; the part above the image is cut off, which
  // leaves height 10 instead of a shifted 14.
  lm.points[133] = {12, 4, 0};
  // x: 2..12, pad 2, centre 7, half 7 (width 14 beats height): origin
  // clamped to 0, extent round(14 - 0) = 14; y: 2..4, centre 3: 0..10.
  EXPECT_EQ(eye_crop_rect(lm, EyeSide::Left, 100, 100), (EyeCropRect{0, 0, 14, 10}));
  // The same eye against the far edges: the crop ends at the image.
  EXPECT_EQ(eye_crop_rect(lm, EyeSide::Left, 9, 6), (EyeCropRect{0, 0, 9, 6}));
}

TEST(EyeState, NonFiniteNetworkAnswerBecomesHalfWithAWarning) {
  auto model = load_eye_state("eye_inf.onnx");
  lf_test::LogCapture capture;
  // The left ratio 0.30 is settled without the network, and the right 0.20 lies in the band. So
  // only the right eye meets the infinite answer, and exactly one event is expected.
  const auto state = classify(model, grey(100, 128), eyes(0.30f, 0.20f));
  ASSERT_TRUE(state) << state.error().message();
  EXPECT_EQ(state->left_open, 1.0f);
  EXPECT_EQ(state->right_open, 0.5f);
  EXPECT_TRUE(state->used_cnn);
  capture.stop();
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_NE(capture.events()[0].message.find(
                "eye-state CNN produced non-finite open probability (inf) for Right eye — falling back to neutral 0.5"),
            std::string::npos)
      << capture.events()[0].message;
}

TEST(EyeState, AShortNetworkAnswerFailsTheFace) {
  auto model = load_eye_state("eye_short.onnx");
  // The left eye needs the network, which returns one value too few. The error fails the whole
  // call, although the right eye's 0.30 could be decided alone.
  const auto state = classify(model, grey(100, 128), eyes(0.20f, 0.30f));
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().message(), "ONNX runtime error: eye-state CNN output expected ≥ 2 elements, got 1");
}

TEST(EyeState, AnEyeOutsideTheCropRunsOnABlankInput) {
  auto model = load_eye_state("open_closed_eye.onnx");
  FaceLandmarks lm = eyes(0.20f, 0.30f);
  // Moving each point by the same amount keeps the ratio at 0.20, so the network is still asked,
  // but now for a region beyond the 100-pixel width.
  for (const auto index : k_left_eye_points) lm.points[index].x += 500;  // beyond the right edge
  lf_test::LogCapture capture;
  const auto state = classify(model, grey(100, 128), lm);
  ASSERT_TRUE(state) << state.error().message();
  capture.stop();
  ASSERT_EQ(capture.events().size(), 1u);
  EXPECT_NE(capture.events()[0].message.find("using zero tensor"), std::string::npos);
}

// Through the real landmarker stand-in, whose lids open with brightness, and
// the real eye network.
TEST(EyeState, FollowsTheLandmarkerFromClosedToOpen) {
  auto session = build_session(test_model("landmarker.onnx"));
  ASSERT_TRUE(session);
  FaceLandmarkerModel landmarker(std::move(session).value());
  auto model = load_eye_state("open_closed_eye.onnx");
  struct Case {
    std::uint8_t brightness;
    float left_open;
    bool used_cnn;
  };
  // The two extremes of brightness give ratios outside the band, so the results are exactly 0 and
  // 1 and the network stays unused.
  for (const Case c : {Case{0, 0.0f, false}, Case{255, 1.0f, false}}) {
    const auto crop = grey(192, c.brightness);
    const auto lm = extract(landmarker, crop);
    ASSERT_TRUE(lm) << lm.error().message();
    const auto state = classify(model, crop, lm.value());
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(state->left_open, c.left_open) << int(c.brightness);
    EXPECT_EQ(state->used_cnn, c.used_cnn) << int(c.brightness);
  }
  const auto crop = grey(192, 100);
  const auto lm = extract(landmarker, crop);
  ASSERT_TRUE(lm);
  const auto state = classify(model, crop, lm.value());
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->used_cnn) << "a darker grey puts both lids in the uncertain band";
}

}  // namespace
}  // namespace imaging::culling::ml
