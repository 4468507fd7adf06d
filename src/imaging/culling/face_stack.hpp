#pragma once
// One photo's preview turned into its face signals and its score: every
// detected face goes through the landmarker, eye state and expression models
// (or, when those fail it, the detector's keypoints) and is scored; the best
// face wins.
#include <cstdint>
#include <limits>
#include <optional>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/expression.hpp"
#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/ml/face_detection.hpp"
#include "imaging/culling/ml/face_landmarks.hpp"
#include "imaging/culling/ml/inference.hpp"
#include "imaging/culling/signals/face_signals.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "imaging/media/image.hpp"

namespace cache::manifest {
struct PhotoRow;
}

namespace imaging::culling {

struct FaceStackOutput {
  std::optional<signals::FaceSignals> best_signals;  // absent: no face scored above minus infinity
  std::optional<ml::EyeState> best_eye_state;        // absent exactly when best_signals is
  float score = -std::numeric_limits<float>::infinity();
  bool all_faces_landmarked = true;  // false: some face went through the keypoint fallback
};

/// The four model pools a face stack runs on (borrowed).
struct FaceModels {
  const ml::ModelHandle<ml::CenterFaceModel>& detector;
  const ml::ModelHandle<ml::FaceLandmarkerModel>& landmarker;
  const ml::ModelHandle<ml::EyeStateClassifier>& eye_state;
  const ml::ModelHandle<ml::ExpressionClassifier>& expression;
};

/// The profile's nine weights in single precision, converted once per call.
struct FaceWeights {
  float sharpness = 0, eyes = 0, smile = 0, gaze = 0, pose = 0, mouth = 0, pleasant = 0, negative = 0, arousal = 0;
  static FaceWeights from(const signals::ScoringWeights& weights);
};

/// The crop rectangle of a detection, in whole pixels of a W × H image.
struct CropBox {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropBox&) const = default;
};

/// None when the clamped box has no width or no height.
std::optional<CropBox> crop_box_of(const ml::FaceDetection& detection, std::uint32_t image_width,
                                   std::uint32_t image_height);

/// One face's score in single precision, each step after the first a fused
/// multiply-add, from its signals, eye state, eye-region sharpness and the
/// expression's pleasant, negative and arousal values.
float score_face(const signals::FaceSignals& signals, const ml::EyeState& eyes, float sharpness, float pleasant,
                 float negative, float arousal, const FaceWeights& weights);

/// The face stack of one photo. `image` absent: no model runs and the output
/// is empty (score minus infinity). A detector or eye-state failure fails the
/// photo. Safe to call for many photos at once from the data-parallel pool.
base::Result<FaceStackOutput, errors::ImagingError> run_face_stack(const cache::manifest::PhotoRow& row,
                                                                   const media::Image* image, const FaceModels& models,
                                                                   const signals::ScoringProfile& profile);

}  // namespace imaging::culling
