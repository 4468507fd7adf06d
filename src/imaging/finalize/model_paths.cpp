/*
 * Looks up each face model on its own, first in the environment and then among the installed
 * files, and leaves a model it cannot find empty instead of failing the whole set. Whoever
 * receives the paths has to deal with the gaps.
 */
#include "imaging/finalize/model_paths.hpp"

#include <system_error>

#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "imaging/culling/ml/runtime_resources.hpp"
#include "imaging/model_install/verify.hpp"
#include "logging/log.hpp"

namespace imaging::finalize {

constexpr std::string_view k_log_target = "imaging::finalize";

std::optional<std::filesystem::path> resolve_model(const lib::AppHandle* app, const char* variable,
                                                   std::string_view file_name) {
  // Tried before the null check on `app`, so a tool without an application can still name its
  // models this way.
  if (auto value = culling::ml::utf8_env(variable)) return std::filesystem::path(*value);
  if (app == nullptr) return std::nullopt;
  const auto data_dir = command_kit::app_data_dir(*app);
  if (!data_dir) return std::nullopt;
  const auto models = data_dir.value() / "models";
  const auto candidate = models / file_name;
  std::error_code ec;
  // The error_code form does not throw on a failed lookup; such a failure counts as a missing
  // file.
  if (!std::filesystem::exists(candidate, ec) || ec) return std::nullopt;
  if (!model_install::verify_installed_model(models, file_name)) {
    LF_ERROR(k_log_target, "installed model " + std::string(file_name) +
                               " failed load-time integrity re-verification; treating as missing so the pipeline "
                               "surfaces a reinstall-required error");
    return std::nullopt;
  }
  LF_DEBUG(k_log_target, "resolved " + std::string(variable) + " from installed models dir: " +
                             base::display_path(candidate));
  return candidate;
}

culling::CullModelPaths resolve_model_paths(const lib::AppHandle* app) {
  culling::CullModelPaths paths;
  // With a null `app` and only EYE_STATE_MODEL_PATH set, eye_state gets that path and the other
  // three stay none.
  paths.detector = resolve_model(app, "CENTERFACE_MODEL_PATH", "centerface.onnx");
  paths.landmarker = resolve_model(app, "FACE_LANDMARKER_MODEL_PATH", "face_landmark_with_attention.onnx");
  paths.eye_state = resolve_model(app, "EYE_STATE_MODEL_PATH", "open_closed_eye.onnx");
  paths.expression = resolve_model(app, "EXPRESSION_MODEL_PATH", "expression.onnx");
  return paths;
}

}  // namespace imaging::finalize
