/*
 * Runs the expression model on one face crop and turns its raw numbers into probabilities and
 * summary scores. classify resizes the crop, packs it into a tensor, runs the session and passes
 * the first output to expression_from_output, which does the arithmetic without needing a model.
 * Session and output errors are both reported as OnnxRuntime.
 */
#include "imaging/culling/ml/expression.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "imaging/culling/ml/float_text.hpp"
#include "imaging/culling/ml/inference.hpp"
#include "logging/log.hpp"

namespace imaging::culling::ml {
namespace {

constexpr std::uint32_t k_input_side = 224;

base::Failure<errors::ImagingError> runtime_error(std::string detail) {
  return base::fail(errors::ImagingError(errors::ImagingError::OnnxRuntime{std::move(detail)}));
}

// Keeps one bad valence or arousal from failing the face: it is logged and replaced, while the
// probabilities stay usable.
float finite_or_zero(float value, const char* what) {
  if (std::isfinite(value)) return value;
  LF_WARN("imaging::expression", "expression model produced non-finite " + std::string(what) + " (" +
                                     float_text(value) + ") — falling back to neutral 0.0");
  return 0.0f;
}

}  // namespace

ExpressionSignals ExpressionSignals::neutral() {
  ExpressionSignals s;
  s.dominant_class = 5;
  return s;
}

base::Result<ExpressionSignals, errors::ImagingError> expression_from_output(std::span<const float> output) {
  if (output.size() < 10)
    return runtime_error("expression classifier output expected ≥ 10 elements, got " + std::to_string(output.size()));
  // fmax passes over NaN, so a NaN logit does not become the maximum; it shows up in the sum below
  // instead.
  float max = -std::numeric_limits<float>::infinity();
  for (std::size_t i = 0; i < 8; ++i) max = std::fmax(max, output[i]);
  std::array<float, 8> e{};
  float sum = 0.0f;
  for (std::size_t i = 0; i < 8; ++i) {
    // Subtracting the maximum makes the largest exponent 0, so exp cannot overflow: logits 100 and
    // 98 become 1 and about 0.135, whereas exp(100) does not fit a float.
    e[i] = std::exp(output[i] - max);
    sum += e[i];
  }
  // One NaN or positive infinite logit makes its own term NaN and with it the sum, so this single
  // test covers all eight.
  if (!std::isfinite(sum) || sum < std::numeric_limits<float>::epsilon())
    return runtime_error("expression softmax produced degenerate output (non-finite sum)");
  ExpressionSignals s;
  s.valence = finite_or_zero(output[8], "valence");
  s.arousal = finite_or_zero(output[9], "arousal");
  for (std::size_t i = 0; i < 8; ++i) s.probabilities[i] = e[i] / sum;
  const auto& p = s.probabilities;
  // With p4 = 0.6 and p7 = 0.2 this gives 0.7.
  s.pleasant = std::fma(p[7], 0.5f, p[4]);
  s.negative = (((p[0] + p[1]) + p[2]) + p[3]) + p[6];
  // dominant_class still holds its default 0, which matches this start. On a tie the later index
  // wins: equal top values at 2 and 5 give 5.
  float best = p[0];
  for (std::size_t i = 1; i < 8; ++i) {
    // Greater or equal takes over, and so does a value that does not compare.
    if (!(p[i] < best)) {
      best = p[i];
      s.dominant_class = static_cast<std::uint8_t>(i);
    }
  }
  return s;
}

base::Result<ExpressionSignals, errors::ImagingError> classify(ExpressionClassifier& model, const media::Image& crop) {
  const auto rgb = resize_rgb(crop, k_input_side, k_input_side);
  const auto tensor = to_nchw_f32(rgb, k_input_side, k_input_side, preprocess_face_crop);
  const std::int64_t shape[4] = {1, 3, k_input_side, k_input_side};
  auto run = model.session.run(tensor, shape);
  if (!run) return runtime_error(run.error());
  auto out = run.value().floats(0);
  if (!out) return runtime_error(out.error());
  return expression_from_output(out->values);
}

base::Result<ExpressionClassifier, errors::ImagingError> ExpressionClassifier::load(const std::filesystem::path& path) {
  auto session = build_session(path);
  if (!session) return base::fail(std::move(session).error());
  return ExpressionClassifier(std::move(session).value());
}

}  // namespace imaging::culling::ml
