/*
 * Checks how the faces of one photo become a single best score, from the detector's box through
 * crop, landmarks, eye state and expression to the weighted sum. The crop and score tests call the
 * plain functions with numbers that can be worked out by hand. The stack tests paint images for
 * which the small test models give known answers, then repeat the same model calls on the same
 * crop and compare. Others swap in a model that fails, to separate the failures that lead to the
 * keypoint fallback from the one that fails the photo.
 */
#include "imaging/culling/face_stack.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cache/manifest/types.hpp"
#include "imaging/culling/signals/sharpness.hpp"
#include "imaging/media/image_crop.hpp"
#include "imaging/timing.hpp"
#include "logging/log_capture.hpp"
#include "support/test_models.hpp"

namespace imaging::culling {
namespace {

using test_support::test_model;

constexpr float k_nan = std::numeric_limits<float>::quiet_NaN();
constexpr float k_inf = std::numeric_limits<float>::infinity();
constexpr float k_max = std::numeric_limits<float>::max();

// ------------------------------------------------------------- crop boxes

ml::FaceDetection box(float x, float y, float w, float h) {
  ml::FaceDetection d;
  d.x = x, d.y = y, d.width = w, d.height = h;
  return d;
}

TEST(CropBoxOf, ClampsTheDetectionToTheImage) {
  struct Case {
    std::string name;
    ml::FaceDetection detection;
    std::optional<CropBox> expected;
  };
  // The image is 100 x 100. Left and top are brought into 0..99 first, then width and height are
  // cut to what remains: left 80 with width 50 keeps 100 - 80 = 20, and left 100 becomes 99 and
  // keeps 1. A negative left does not shorten the box, so -5 with width 30 still gives 30. A size
  // that is not at least 1 after cutting the fraction gives no box.
  const std::vector<Case> cases = {
      {"fractions are cut", box(10.7f, 20.2f, 30.9f, 40.5f), CropBox{10, 20, 30, 40}},
      {"negative left and top keep their width and height", box(-5, -3, 30, 40), CropBox{0, 0, 30, 40}},
      {"NaN left and top count as 0", box(k_nan, k_nan, 30, 40), CropBox{0, 0, 30, 40}},
      {"overhanging right and bottom", box(80, 90, 50, 50), CropBox{80, 90, 20, 10}},
      {"left edge at the right border", box(100, 10, 30, 30), CropBox{99, 10, 1, 30}},
      {"left edge far beyond", box(1e20f, 1e20f, 30, 30), CropBox{99, 99, 1, 1}},
      {"huge width", box(10, 10, 1e20f, k_inf), CropBox{10, 10, 90, 90}},
      {"zero width", box(10, 10, 0, 30), std::nullopt},
      {"width below one pixel", box(10, 10, 0.9f, 30), std::nullopt},
      {"negative height", box(10, 10, 30, -4), std::nullopt},
      {"NaN height", box(10, 10, 30, k_nan), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(crop_box_of(c.detection, 100, 100), c.expected) << c.name;
  // An image of size 0 has no last column or row to clamp to, so even a sound detection must give
  // no box.
  EXPECT_EQ(crop_box_of(box(0, 0, 30, 30), 0, 0), std::nullopt) << "an empty image";
}

// ----------------------------------------------------------------- scores

FaceWeights pose_only() {
  // Depends on every weight of a new FaceWeights being 0, so that the score is the pose term
  // alone.
  FaceWeights w;
  w.pose = 1;
  return w;
}

signals::FaceSignals pose(float yaw, float pitch, float roll) { return {0.5f, 0.5f, yaw, pitch, roll, 0.0f}; }

TEST(ScoreFace, PosePenaltyIsTheWorstAngleCappedAtOne) {
  struct Case {
    std::string name;
    signals::FaceSignals signals;
    float expected;
  };
  // Yaw is measured against 90 degrees, pitch and roll against 45, each without its sign, and the
  // largest share counts. Yaw 45 gives 0.5 and pitch 9 gives 0.2, so the penalty is 0.5, not their
  // sum 0.7. Roll 180 would be 4 and is capped at 1.
  const std::vector<Case> cases = {
      {"frontal", pose(0, 0, 0), 0.0f},
      {"yaw 90", pose(90, 0, 0), -1.0f},
      {"yaw -120", pose(-120, 0, 0), -1.0f},
      {"pitch 45", pose(0, 45, 0), -1.0f},
      {"roll -45", pose(0, 0, -45), -1.0f},
      {"roll 180", pose(0, 0, 180), -1.0f},
      {"yaw 45 against pitch 9", pose(45, 9, 0), -0.5f},
      {"a NaN angle is passed over", pose(k_nan, 22.5f, k_nan), -0.5f},
  };
  // Sharpness and the expression values are deliberately not 0: a term that got past its zero
  // weight would shift the result.
  for (const auto& c : cases)
    EXPECT_EQ(score_face(c.signals, {1, 1, false}, 300, 0.9f, 0.9f, 0.9f, pose_only()), c.expected) << c.name;
}

TEST(ScoreFace, EyesAreTheirMeanTakenInDouble) {
  FaceWeights w;
  w.eyes = 1;
  struct Case {
    std::string name;
    float left, right, expected;
  };
  // The largest float added to itself overflows to infinity in float, while in double the sum is
  // finite and halves back to the same value. A mean that is still not finite, such as infinity
  // minus infinity, which is NaN, is replaced by 0.5.
  const std::vector<Case> cases = {
      {"one open, one closed", 1, 0, 0.5f},
      {"a sum beyond float range stays finite in double", k_max, k_max, k_max},
      {"an infinite eye counts as half open", k_inf, 1, 0.5f},
      {"opposite infinities count as half open", k_inf, -k_inf, 0.5f},
      {"a NaN eye counts as half open", k_nan, 0, 0.5f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(score_face(pose(0, 0, 0), {c.left, c.right, false}, 0, 0, 0, 0, w), c.expected) << c.name;
}

TEST(ScoreFace, EachTermFollowsItsWeight) {
  // The member pointer picks the one weight that is set. Its value 2 shows that the term is
  // multiplied by the weight, which a weight of 1 could not show.
  const auto only = [](float FaceWeights::*field) {
    FaceWeights w;
    w.*field = 2;
    return w;
  };
  const signals::FaceSignals face{0.75f, 0.25f, 0, 0, 0, 0.5f};
  const ml::EyeState eyes{1, 1, false};
  // Sharpness goes through tanh(sharpness / 150), so 150 gives tanh(1) and ever sharper faces gain
  // less and less.
  EXPECT_EQ(score_face(face, eyes, 150, 0, 0, 0, only(&FaceWeights::sharpness)), std::tanh(1.0f) * 2);
  EXPECT_EQ(score_face(face, eyes, 0, 0, 0, 0, only(&FaceWeights::smile)), 1.5f);
  EXPECT_EQ(score_face(face, eyes, 0, 0, 0, 0, only(&FaceWeights::gaze)), 0.5f);
  EXPECT_EQ(score_face(face, eyes, 0, 0, 0, 0, only(&FaceWeights::mouth)), -1.0f);
  // The pleasant value is damped by the open mouth: 0.5 x (1 - 0.5) x weight 2 = 0.5.
  EXPECT_EQ(score_face(face, eyes, 0, 0.5f, 0, 0, only(&FaceWeights::pleasant)), 0.5f) << "reward times 1 - mouth";
  EXPECT_EQ(score_face(face, eyes, 0, 0, 0.25f, 0, only(&FaceWeights::negative)), -0.5f);
  // Arousal 0.9 costs 0.3 before the weight of 2, while 0.5 below costs nothing: only the part
  // above a calm level is penalised. The comparison allows for rounding because 0.9 has no exact
  // float value.
  EXPECT_FLOAT_EQ(score_face(face, eyes, 0, 0, 0, 0.9f, only(&FaceWeights::arousal)), -0.6f);
  EXPECT_EQ(score_face(face, eyes, 0, 0, 0, 0.5f, only(&FaceWeights::arousal)), 0.0f) << "calm arousal is free";
  EXPECT_EQ(score_face(face, eyes, 0, 0, 0, k_nan, only(&FaceWeights::arousal)), 0.0f) << "NaN arousal is free";
  signals::FaceSignals wide_open = face;
  // Without a lower limit the factor would be 1 - 1.5 = -0.5 and the reward would turn into 0.5 x
  // -0.5 x 2 = -0.5.
  wide_open.mouth_openness = 1.5f;
  EXPECT_EQ(score_face(wide_open, eyes, 0, 0.5f, 0, 0, only(&FaceWeights::pleasant)), 0.0f)
      << "a mouth beyond fully open earns no reward, never a penalty";
}

TEST(ScoreFace, TheFallbackSharpnessTermIsTanhOfTwoThirds) {
  // The keypoint fallback has no eye region to measure and counts sharpness as 100. This pins the
  // float result of 100 / 150 that the fallback scores below are compared with.
  EXPECT_EQ(std::tanh(100.0f / 150.0f), 0.58278298f);
}

// ------------------------------------------------------------- face stack

// The test detector answers: heatmap = 4x4 mean of red / 255, box side
// exp(green / 64) x 4 and offset blue / 255 of the peak's 4x4 cell, keypoint
// channel k = 0.1 k. The test landmarker opens the eye lids with the crop's
// mean brightness: a black crop has both eyes shut, a bright one both open,
// and a mid grey one leaves them to the eye network.
constexpr std::uint32_t k_width = 128, k_height = 96;

// Red is what the heatmap reads, so a background with red 0 holds no face until one is planted;
// green and blue set the brightness the landmarker reacts to.
media::Image photo(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  media::Image image{k_width, k_height, 3, std::vector<std::uint8_t>(std::size_t{k_width} * k_height * 3)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 3)
    image.pixels[i] = r, image.pixels[i + 1] = g, image.pixels[i + 2] = b;
  return image;
}

// The rectangle must lie inside the image and the image must have three channels, as nothing is
// checked here. A pixel starts at (y x width + x) x 3, and y is widened first so that the product
// is computed in size_t.
void fill(media::Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t w, std::uint32_t h,
          std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  for (std::uint32_t y = y0; y < y0 + h; ++y)
    for (std::uint32_t x = x0; x < x0 + w; ++x) {
      auto* p = image.pixels.data() + (std::size_t{y} * image.width + x) * 3;
      p[0] = r, p[1] = g, p[2] = b;
    }
}

// A face about 49 pixels across centred on the 4 x 4 cell at (x, y).
void plant_face(media::Image& image, std::uint32_t x, std::uint32_t y) { fill(image, x, y, 4, 4, 255, 160, 0); }

template <class M>
ml::ModelHandle<M> pool(const char* name) {
  auto handle = ml::ModelHandle<M>::pool_sized(1, test_model(name));
  EXPECT_TRUE(handle) << name << ": " << handle.error().message();
  return std::move(handle).value();
}

// Tests may replace a member with a failing model; models() builds its result from the current
// members, so it has to be called after the swap.
struct Pools {
  ml::ModelHandle<ml::CenterFaceModel> detector = pool<ml::CenterFaceModel>("detector.onnx");
  ml::ModelHandle<ml::FaceLandmarkerModel> landmarker = pool<ml::FaceLandmarkerModel>("landmarker.onnx");
  ml::ModelHandle<ml::EyeStateClassifier> eye_state = pool<ml::EyeStateClassifier>("open_closed_eye.onnx");
  ml::ModelHandle<ml::ExpressionClassifier> expression = pool<ml::ExpressionClassifier>("expression_chosen.onnx");
  FaceModels models() const { return {detector, landmarker, eye_state, expression}; }
};

// The id appears in the expected warning texts as photo=photo-7.
cache::manifest::PhotoRow row() {
  cache::manifest::PhotoRow r;
  r.id = "photo-7";
  return r;
}

signals::ScoringProfile profile_with(const signals::ScoringWeights& weights) {
  signals::ScoringProfile p;
  p.weights = weights;
  return p;
}

// No weight is 0, so no term of the score is hidden from the comparisons with hand-made scores.
const signals::ScoringWeights k_weights{1.0, 0.5, 0.75, 0.25, 0.5, 0.3, 0.4, 0.6, 0.2};

// The detections the face stack sees in `image`.
std::vector<ml::FaceDetection> detections_in(const Pools& pools, const media::Image& image) {
  auto found = pools.detector.with([&](ml::CenterFaceModel& m) { return ml::detect(m, image, 30); });
  EXPECT_TRUE(found);
  // A failed detection yields an empty list, which then stops the caller at its check of the
  // number of faces.
  return found ? found.value() : std::vector<ml::FaceDetection>{};
}

// What the keypoint fallback makes of a detection.
signals::FaceSignals fallback_signals(const ml::FaceDetection& d) {
  // The first two keypoints are taken as a pair and the third is measured from the middle between
  // them. With x values 10, 30 and 25 the middle is 20, the offset 5 and half the distance 10, so
  // yaw is 1.5 x atan(0.5), about 39.8 degrees. Results are compared for exact equality, so the
  // order of operations and the switch between double and float matter.
  const float m = static_cast<float>(-(double{d.keypoints[0]} + double{d.keypoints[2]}) / 2.0);
  // The tiny lower bound, float epsilon, prevents a division by zero when both points share the
  // same x.
  const float divisor = std::fmax(std::fabs(d.keypoints[0] - d.keypoints[2]) * 0.5f, 1.1920929e-7f);
  const float yaw = 1.5f * (std::atan((d.keypoints[4] + m) / divisor) * 57.29578f);
  // The difference is first point minus second, so a level pair with the first point on the left,
  // say (10,20) and (30,20), gives atan2(0, -20) = 180 degrees, not 0.
  const float roll = std::atan2(d.keypoints[1] - d.keypoints[3], d.keypoints[0] - d.keypoints[2]) * 57.29578f;
  // Smile, gaze, pitch and mouth are not derived from the keypoints and stay at fixed values.
  return {0.5f, 0.5f, yaw, 0.0f, roll, 0.0f};
}

// The messages of the warnings logged with the culling target.
std::vector<std::string> warnings(const lf_test::LogCapture& capture) {
  // Only the text after the marker is kept, so whatever the logger puts in front of it does not
  // matter, and events of other targets or levels drop out.
  const std::string marker = "[imaging::culling][WARN] ";
  std::vector<std::string> out;
  for (const auto& e : capture.events())
    if (const auto at = e.message.find(marker); at != std::string::npos)
      out.push_back(e.message.substr(at + marker.size()));
  return out;
}

TEST(RunFaceStack, WithoutAnImageNoModelRuns) {
  Pools pools;
  // Every model here would fail if it ran.
  pools.detector = pool<ml::CenterFaceModel>("detector_rank3_heatmap.onnx");
  pools.landmarker = pool<ml::FaceLandmarkerModel>("landmarker_lips_159.onnx");
  pools.eye_state = pool<ml::EyeStateClassifier>("eye_short.onnx");
  pools.expression = pool<ml::ExpressionClassifier>("expression_nine.onnx");
  const auto out = run_face_stack(row(), nullptr, pools.models(), profile_with(k_weights));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_FALSE(out->best_signals);
  EXPECT_FALSE(out->best_eye_state);
  // Minus infinity stands for "no best face": any finite score beats it.
  EXPECT_EQ(out->score, -k_inf);
  // With no faces at all the flag stays true, since no face has failed.
  EXPECT_TRUE(out->all_faces_landmarked);

  // The same pools with an image do fail, which proves that the success above came from running no
  // model. The detector comes first, so its error is the one reported.
  const auto image = photo(0, 160, 0);
  const auto failed = run_face_stack(row(), &image, pools.models(), profile_with(k_weights));
  ASSERT_FALSE(failed) << "with an image the detector runs and its failure fails the photo";
  EXPECT_EQ(failed.error().message(), "ONNX runtime error: heatmap has rank 3, expected 4");
}

TEST(RunFaceStack, APhotoWithoutFacesIsEmpty) {
  const Pools pools;
  const auto image = photo(0, 160, 0);
  // A working detector that finds nothing is a success with the same empty outcome as a missing
  // image, not an error.
  const auto out = run_face_stack(row(), &image, pools.models(), profile_with(k_weights));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_FALSE(out->best_signals);
  EXPECT_FALSE(out->best_eye_state);
  EXPECT_EQ(out->score, -k_inf);
  EXPECT_TRUE(out->all_faces_landmarked);
}

TEST(RunFaceStack, ALandmarkedFaceIsScoredFromItsCrop) {
  const Pools pools;
  auto image = photo(0, 255, 255);  // bright: both eyes open
  // The patch starts at a multiple of 4 and so fills exactly one heatmap cell: red 255 gives heat
  // 1, and green 160 gives a side of exp(2.5) x 4, about 48.7 pixels.
  plant_face(image, 40, 40);
  const auto found = detections_in(pools, image);
  ASSERT_EQ(found.size(), 1u);
  const auto box = crop_box_of(found[0], k_width, k_height);
  ASSERT_TRUE(box);
  const auto crop = media::crop(image, {box->x, box->y, box->width, box->height});

  const auto out = run_face_stack(row(), &image, pools.models(), profile_with(k_weights));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(out->all_faces_landmarked);

  // The same models on the same crop, by hand.
  const auto lm = pools.landmarker.with([&](ml::FaceLandmarkerModel& m) { return ml::extract(m, crop); });
  ASSERT_TRUE(lm);
  const auto eyes = pools.eye_state.with([&](ml::EyeStateClassifier& m) { return ml::classify(m, crop, *lm); });
  ASSERT_TRUE(eyes);
  const auto expression = pools.expression.with([&](ml::ExpressionClassifier& m) { return ml::classify(m, crop); });
  ASSERT_TRUE(expression);
  const auto face_signals = signals::derive_signals(*lm);
  // Pleasant, negative and arousal are neighbouring floats; swapping two of them would compile and
  // show only in the score.
  const float expected = score_face(face_signals, *eyes, signals::sharpness_eye_region(crop, *lm),
                                    expression->pleasant, expression->negative, expression->arousal,
                                    FaceWeights::from(k_weights));
  // Exact equality is right here, because both sides put identical inputs through the same
  // function.
  EXPECT_EQ(out->score, expected);
  ASSERT_TRUE(out->best_signals);
  EXPECT_EQ(*out->best_signals, face_signals);
  ASSERT_TRUE(out->best_eye_state);
  EXPECT_EQ(out->best_eye_state->left_open, 1.0f);
  EXPECT_EQ(out->best_eye_state->right_open, 1.0f);
}

TEST(RunFaceStack, AFailingLandmarkerSendsTheFaceToTheKeypointFallback) {
  Pools pools;
  pools.landmarker = pool<ml::FaceLandmarkerModel>("landmarker_lips_159.onnx");
  auto image = photo(0, 255, 255);
  plant_face(image, 40, 40);
  const auto found = detections_in(pools, image);
  ASSERT_EQ(found.size(), 1u);
  const auto box = crop_box_of(found[0], k_width, k_height);
  ASSERT_TRUE(box);
  const auto crop = media::crop(image, {box->x, box->y, box->width, box->height});
  // The fallback still asks the expression model about this crop, so its answer belongs in the
  // expected score.
  const auto expression = pools.expression.with([&](ml::ExpressionClassifier& m) { return ml::classify(m, crop); });
  ASSERT_TRUE(expression);

  // Capture starts after the calls made by hand and ends right after the run, so only the stack's
  // own warnings are collected.
  lf_test::LogCapture capture;
  const auto out = run_face_stack(row(), &image, pools.models(), profile_with(k_weights));
  capture.stop();
  ASSERT_TRUE(out) << out.error().message();
  // One face without landmarks clears the flag, although the photo as a whole succeeds and still
  // gets a best face.
  EXPECT_FALSE(out->all_faces_landmarked);
  const auto expected_signals = fallback_signals(found[0]);
  ASSERT_TRUE(out->best_signals);
  EXPECT_EQ(*out->best_signals, expected_signals);
  ASSERT_TRUE(out->best_eye_state);
  EXPECT_EQ(out->best_eye_state->left_open, 0.5f);
  EXPECT_EQ(out->best_eye_state->right_open, 0.5f);
  EXPECT_FALSE(out->best_eye_state->used_cnn);
  // The fallback's shared base equals the plain score with sharpness 100.
  EXPECT_EQ(out->score, score_face(expected_signals, {0.5f, 0.5f, false}, 100, expression->pleasant,
                                   expression->negative, expression->arousal, FaceWeights::from(k_weights)));
  // The warning prints the clamped whole-pixel crop box, not the detector's fractional one.
  const std::string bbox = "(" + std::to_string(box->x) + "," + std::to_string(box->y) + "," +
                           std::to_string(box->width) + "," + std::to_string(box->height) + ")";
  EXPECT_EQ(warnings(capture),
            std::vector<std::string>{"face landmarker extract failed for photo=photo-7 face bbox=" + bbox +
                                     ": ONNX runtime error: output_lips expected 160 elements, got 159 — skipping "
                                     "this face"});
}

TEST(RunFaceStack, AFailingExpressionModelFallsBackToNeutralSignals) {
  Pools pools;
  pools.expression = pool<ml::ExpressionClassifier>("expression_nine.onnx");
  auto image = photo(0, 255, 255);
  plant_face(image, 40, 40);
  const auto found = detections_in(pools, image);
  ASSERT_EQ(found.size(), 1u);
  const auto box = crop_box_of(found[0], k_width, k_height);
  ASSERT_TRUE(box);

  lf_test::LogCapture capture;
  const auto out = run_face_stack(row(), &image, pools.models(), profile_with(k_weights));
  capture.stop();
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_FALSE(out->all_faces_landmarked);
  const auto expected_signals = fallback_signals(found[0]);
  ASSERT_TRUE(out->best_signals);
  EXPECT_EQ(*out->best_signals, expected_signals);
  // The three zeros are the neutral expression: no reward, no penalty, and arousal 0 is free.
  EXPECT_EQ(out->score,
            score_face(expected_signals, {0.5f, 0.5f, false}, 100, 0, 0, 0, FaceWeights::from(k_weights)));
  const std::string bbox = "(" + std::to_string(box->x) + "," + std::to_string(box->y) + "," +
                           std::to_string(box->width) + "," + std::to_string(box->height) + ")";
  const std::string model_error = "ONNX runtime error: expression classifier output expected ≥ 10 elements, got 9";
  // The model is asked twice, first on the landmark path and again in the fallback, so one face
  // produces two warnings, in this order.
  EXPECT_EQ(warnings(capture),
            (std::vector<std::string>{
                "expression classifier failed for photo=photo-7 face bbox=" + bbox + ": " + model_error +
                    " — skipping this face",
                "expression classifier failed in keypoint-fallback path for photo=photo-7: " + model_error +
                    " — using neutral expression signals"}));
}

TEST(RunFaceStack, AFailingEyeStateClassifierFailsThePhoto) {
  Pools pools;
  pools.eye_state = pool<ml::EyeStateClassifier>("eye_short.onnx");
  // A bright or black crop would settle the eyes from the lids alone; the failing network would
  // then never be asked and the photo would pass.
  auto image = photo(100, 100, 100);  // mid grey: the eye network is asked
  plant_face(image, 40, 40);
  const auto out = run_face_stack(row(), &image, pools.models(), profile_with(k_weights));
  // Unlike the landmarker and the expression model, the eye network has no fallback: its error
  // becomes the error of the whole photo.
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "ONNX runtime error: eye-state CNN output expected ≥ 2 elements, got 1");
}

TEST(RunFaceStack, OfTwoEqualFacesTheFirstDetectedIsBest) {
  // All weights 0: every face scores 0. Only the eye states tell the faces
  // apart: open where the crop is bright, shut where it is black.
  const Pools pools;
  // Both orders are tried so that the result cannot come from open eyes being preferred. A later
  // face must score strictly higher to replace the best one; at 0 against 0 the first stays.
  for (const bool bright_first : {true, false}) {
    auto image = photo(0, 0, 0);
    fill(image, bright_first ? 0 : 64, 0, 64, k_height, 0, 255, 255);
    // The patch centres lie at x 26 and 98, so the boxes of about 49 pixels span roughly 2..50 and
    // 74..122. Each stays within its own half of the photo, and its crop is evenly bright or
    // black.
    plant_face(image, 24, 44);
    plant_face(image, 96, 44);
    ASSERT_EQ(detections_in(pools, image).size(), 2u);
    const auto out = run_face_stack(row(), &image, pools.models(), profile_with({}));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(out->score, 0.0f);
    EXPECT_TRUE(out->all_faces_landmarked);
    ASSERT_TRUE(out->best_eye_state);
    EXPECT_EQ(out->best_eye_state->left_open, bright_first ? 1.0f : 0.0f) << bright_first;
  }
}

TEST(RunFaceStack, NaNScoresNeverMakeABestFace) {
  const Pools pools;
  auto image = photo(0, 255, 255);
  plant_face(image, 24, 44);
  plant_face(image, 96, 44);
  signals::ScoringWeights weights = k_weights;
  // One NaN weight makes the score of both faces NaN. A comparison with NaN is false, so neither
  // face replaces the starting value of minus infinity.
  weights.eyes_open = std::numeric_limits<double>::quiet_NaN();
  const auto out = run_face_stack(row(), &image, pools.models(), profile_with(weights));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_FALSE(out->best_signals);
  EXPECT_FALSE(out->best_eye_state);
  EXPECT_EQ(out->score, -k_inf);
  // The flag reports landmarks, not scores: it can be true while there is no best face, so the two
  // have to be read separately.
  EXPECT_TRUE(out->all_faces_landmarked);
}

std::vector<std::string> stages_recorded() {
  std::vector<std::string> stages;
  for (const auto& r : timing::global_sink().records()) stages.push_back(r.stage);
  return stages;
}

// The timing switch is fixed for a process on first use: a fresh one has it on.
TEST(RunFaceStack, TimesEachStageWhenTimingIsOn) {
  lf_test::expect_in_fresh_process([] {
    // Has to come before the first use of timing in this process; set later, it would have no
    // effect.
    setenv("LUMENFOLD_TIMING", "1", 1);
    Pools pools;
    ASSERT_TRUE(run_face_stack(row(), nullptr, pools.models(), profile_with(k_weights)));
    EXPECT_EQ(stages_recorded(), std::vector<std::string>{"cull.run_face_stack_total"});

    auto image = photo(0, 255, 255);
    plant_face(image, 40, 40);
    ASSERT_TRUE(run_face_stack(row(), &image, pools.models(), profile_with(k_weights)));
    pools.landmarker = pool<ml::FaceLandmarkerModel>("landmarker_lips_159.onnx");
    ASSERT_TRUE(run_face_stack(row(), &image, pools.models(), profile_with(k_weights)));
    // The sink keeps adding up, so the list spans all three runs, beginning with the one without
    // an image. A stage is recorded even when its model fails, as cull.landmarker shows in the
    // third run, and the total comes last because it covers the whole call.
    const std::vector<std::string> expected = {
        "cull.run_face_stack_total",
        // the landmark path
        "cull.centerface", "cull.crop", "cull.landmarker", "cull.eye_state", "cull.signals", "cull.sharpness",
        "cull.expression", "cull.score_face", "cull.run_face_stack_total",
        // a failing landmarker, then the fallback
        "cull.centerface", "cull.crop", "cull.landmarker", "cull.crop_fallback", "cull.expression_fallback",
        "cull.score_face_fallback", "cull.run_face_stack_total"};
    EXPECT_EQ(stages_recorded(), expected);
  });
}

}  // namespace
}  // namespace imaging::culling
