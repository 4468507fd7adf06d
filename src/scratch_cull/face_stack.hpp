#pragma once
// The four face models of a corpus tool run, loaded once from the files the
// model-path variables name and shared by every scratch cull of the run.
#include <string>

#include "base/result.hpp"
#include "imaging/culling/face_stack.hpp"
#include "imaging/culling/ml/inference.hpp"

namespace scratch_cull {

namespace ml = imaging::culling::ml;

/// One session pool per model, one session per data-parallel worker.
struct FaceStack {
  ml::ModelHandle<ml::CenterFaceModel> detector;
  ml::ModelHandle<ml::FaceLandmarkerModel> landmarker;
  ml::ModelHandle<ml::EyeStateClassifier> eye_state;
  ml::ModelHandle<ml::ExpressionClassifier> expression;

  /// The pools as the per-photo face stack borrows them.
  imaging::culling::FaceModels models() const { return {detector, landmarker, eye_state, expression}; }
};

/// The paths come only from CENTERFACE_MODEL_PATH, FACE_LANDMARKER_MODEL_PATH,
/// EYE_STATE_MODEL_PATH and EXPRESSION_MODEL_PATH (set to UTF-8 text, even
/// empty); the first unset one, or the first pool that fails to load, ends
/// the load with its message.
base::Result<FaceStack, std::string> load_face_stack();

}  // namespace scratch_cull
