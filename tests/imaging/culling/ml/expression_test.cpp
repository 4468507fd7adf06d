/*
 * Runs the expression classifier on small test models with known outputs and checks the signals
 * derived from them. Most cases go through run(), which builds a session, classifies one flat grey
 * crop and counts what is logged meanwhile; the tie case feeds ten raw numbers straight to
 * expression_from_output and needs no model. The comparisons are largely exact, so a change in the
 * order or form of the float arithmetic can break them.
 */
#include "imaging/culling/ml/expression.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "logging/log_capture.hpp"
#include "support/test_models.hpp"

namespace imaging::culling::ml {
namespace {

using test_support::test_model;

// The capture opens after the session is built, so the count covers classify() alone. It is
// stopped before its events are read.
base::Result<ExpressionSignals, errors::ImagingError> run(const char* model_name, std::size_t* warnings = nullptr) {
  auto session = build_session(test_model(model_name));
  EXPECT_TRUE(session) << session.error().message();
  ExpressionClassifier model(std::move(session).value());
  const media::Image crop{40, 30, 3, std::vector<std::uint8_t>(40 * 30 * 3, 90)};
  lf_test::LogCapture capture;
  auto result = classify(model, crop);
  capture.stop();
  if (warnings) *warnings = capture.events().size();
  return result;
}

TEST(ExpressionClassifier, EqualLogitsGiveEqualProbabilitiesAndTheLastClass) {
  const auto signals = run("expression_equal.onnx");
  ASSERT_TRUE(signals) << signals.error().message();
  for (const float p : signals->probabilities) EXPECT_EQ(p, 0.125f);
  // With each class at 0.125, pleasant is 1.5 times one class's share and negative is five times
  // it.
  EXPECT_EQ(signals->pleasant, 0.1875f);
  EXPECT_EQ(signals->negative, 0.625f);
  EXPECT_EQ(signals->dominant_class, 7);
  EXPECT_FLOAT_EQ(signals->valence, 0.3f);
  EXPECT_FLOAT_EQ(signals->arousal, 0.7f);
}

TEST(ExpressionClassifier, ChosenLogitsGiveTheirSoftmax) {
  const auto signals = run("expression_chosen.onnx");
  ASSERT_TRUE(signals) << signals.error().message();
  float sum = 0;
  // The largest logit, 7, is subtracted before exp, which leaves the softmax unchanged. EXPECT_EQ
  // below is exact, so the form and the summing order from class 0 upwards matter.
  for (const float e : {0, 1, 2, 3, 4, 5, 6, 7}) sum += std::exp(e - 7.0f);
  for (std::size_t i = 0; i < 8; ++i)
    EXPECT_EQ(signals->probabilities[i], std::exp(static_cast<float>(i) - 7.0f) / sum) << i;
  EXPECT_EQ(signals->dominant_class, 7);
  EXPECT_FLOAT_EQ(signals->valence, 0.5f);
  EXPECT_FLOAT_EQ(signals->arousal, -0.25f);
}

TEST(ExpressionClassifier, NonFiniteOutputsFailOrFallBack) {
  const auto nan_logit = run("expression_nan_logit.onnx");
  ASSERT_FALSE(nan_logit);
  EXPECT_EQ(nan_logit.error().message(),
            "ONNX runtime error: expression softmax produced degenerate output (non-finite sum)");

  // An infinite valence costs only the valence: it becomes 0 with one logged event, while arousal
  // and probabilities stand. The NaN logit above fails the whole result.
  std::size_t warnings = 0;
  const auto inf_valence = run("expression_valence_inf.onnx", &warnings);
  ASSERT_TRUE(inf_valence) << inf_valence.error().message();
  EXPECT_EQ(inf_valence->valence, 0.0f);
  EXPECT_FLOAT_EQ(inf_valence->arousal, 0.25f);
  EXPECT_EQ(inf_valence->probabilities[0], 0.125f);
  EXPECT_EQ(warnings, 1u);

  const auto nine = run("expression_nine.onnx");
  ASSERT_FALSE(nine);
  EXPECT_EQ(nine.error().message(), "ONNX runtime error: expression classifier output expected ≥ 10 elements, got 9");
}

TEST(ExpressionClassifier, TiesGoToTheHigherClassAndNeutralIsClassFive) {
  // Classes 0 and 1 tie at 3, and the later one wins, hence class 1.
  const float out[10] = {3, 3, 1, 1, 1, 1, 1, 1, 0, 0};
  const auto signals = expression_from_output(out);
  ASSERT_TRUE(signals);
  EXPECT_EQ(signals->dominant_class, 1);
  const auto neutral = ExpressionSignals::neutral();
  EXPECT_EQ(neutral.dominant_class, 5);
  EXPECT_EQ(neutral.pleasant, 0.0f);
}

}  // namespace
}  // namespace imaging::culling::ml
