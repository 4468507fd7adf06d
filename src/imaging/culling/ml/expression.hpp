#pragma once
// The expression classifier: eight class probabilities, valence and arousal
// of one face crop, and two summary scores.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/session.hpp"
#include "imaging/media/image.hpp"

namespace imaging::culling::ml {

struct ExpressionClassifier {
  explicit ExpressionClassifier(Session s) : session(std::move(s)) {}
  /// One session built from the file at `path` (the classifier has no
  /// settings); the session error unchanged.
  static base::Result<ExpressionClassifier, errors::ImagingError> load(const std::filesystem::path& path);
  Session session;
};

struct ExpressionSignals {
  std::array<float, 8> probabilities{};
  float valence = 0;
  float arousal = 0;
  float pleasant = 0;  // p4 + 0.5 p7
  float negative = 0;  // p0 + p1 + p2 + p3 + p6
  std::uint8_t dominant_class = 0;

  /// All zero with dominant class 5 (neutral): what a face gets when the
  /// model fails in the keypoint fallback.
  static ExpressionSignals neutral();
};

/// The expression of `crop`, or `OnnxRuntime` when the model fails, answers
/// fewer than 10 values or a degenerate softmax.
base::Result<ExpressionSignals, errors::ImagingError> classify(ExpressionClassifier& model, const media::Image& crop);

/// The signals of a model output (at least 10 values: 8 logits, valence,
/// arousal), or the error `classify` reports for it.
base::Result<ExpressionSignals, errors::ImagingError> expression_from_output(std::span<const float> output);

}  // namespace imaging::culling::ml
