/*
 * Resolves the paths of the four face models, then loads a session pool for each and bundles them
 * into one stack. The paths are all checked before the first pool loads, so an unset one is
 * reported without loading any model. Each step returns early with a text message on failure, and
 * a stack is therefore built only when all four pools exist.
 */
#include "scratch_cull/face_stack.hpp"

#include <optional>

#include "imaging/finalize/model_paths.hpp"

namespace scratch_cull {
namespace {

// Loads the pool of model type M and flattens its error into text; `what` only labels the message,
// as in "load EyeState: ...".
template <class M>
base::Result<ml::ModelHandle<M>, std::string> pool_of(const std::filesystem::path& path, const char* what) {
  auto pool = ml::ModelHandle<M>::pool(path);
  if (!pool) return base::fail(std::string("load ") + what + ": " + pool.error().message());
  return std::move(pool).value();
}

}  // namespace

base::Result<FaceStack, std::string> load_face_stack() {
  // Without an application no installed model is consulted: only the
  // variables name the files.
  const auto paths = imaging::finalize::resolve_model_paths(nullptr);
  if (!paths.detector)
    return base::fail(std::string(
        "CENTERFACE_MODEL_PATH is not set and dev fixtures not found. Set the env var or run from repo root in debug "
        "mode."));
  if (!paths.landmarker) return base::fail(std::string("FACE_LANDMARKER_MODEL_PATH is not set and dev fixtures not found."));
  if (!paths.eye_state) return base::fail(std::string("EYE_STATE_MODEL_PATH is not set and dev fixtures not found."));
  if (!paths.expression) return base::fail(std::string("EXPRESSION_MODEL_PATH is not set and dev fixtures not found."));

  auto detector = pool_of<ml::CenterFaceModel>(*paths.detector, "CenterFace");
  if (!detector) return base::fail(std::move(detector).error());
  auto landmarker = pool_of<ml::FaceLandmarkerModel>(*paths.landmarker, "FaceLandmarker");
  if (!landmarker) return base::fail(std::move(landmarker).error());
  auto eye_state = pool_of<ml::EyeStateClassifier>(*paths.eye_state, "EyeState");
  if (!eye_state) return base::fail(std::move(eye_state).error());
  auto expression = pool_of<ml::ExpressionClassifier>(*paths.expression, "Expression");
  if (!expression) return base::fail(std::move(expression).error());
  // Each result was checked above, so every value() holds a pool. The order here must follow the
  // field order of FaceStack.
  return FaceStack{std::move(detector).value(), std::move(landmarker).value(), std::move(eye_state).value(),
                   std::move(expression).value()};
}

}  // namespace scratch_cull
