#pragma once
// The models of one cull run: a session pool per face model, sized by the
// run's budget, and the optional re-ranker.
#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/expression.hpp"
#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/ml/face_detection.hpp"
#include "imaging/culling/ml/face_landmarks.hpp"
#include "imaging/culling/ml/inference.hpp"
#include "imaging/culling/ml/runtime_resources.hpp"
#include "imaging/culling/ml/tier_detection.hpp"
#include "imaging/culling/ml/vlm_ranker.hpp"
#include "lib/app_state.hpp"
#include "runtime/semaphore.hpp"

namespace imaging::culling::models {

struct CullModelPaths {
  std::optional<std::filesystem::path> detector;
  std::optional<std::filesystem::path> landmarker;
  std::optional<std::filesystem::path> eye_state;
  std::optional<std::filesystem::path> expression;
  std::optional<std::filesystem::path> vlm;  // never set in this system
};

/// A re-ranker with the process-wide permit it holds while it lives.
struct LoadedVlmRanker {
  ml::VlmRanker ranker;
  runtime::Semaphore::Permit permit;
};

struct ModelSet {
  ml::ModelHandle<ml::CenterFaceModel> detector;
  ml::ModelHandle<ml::FaceLandmarkerModel> landmarker;
  ml::ModelHandle<ml::EyeStateClassifier> eye_state;
  ml::ModelHandle<ml::ExpressionClassifier> expression;
  std::optional<LoadedVlmRanker> vlm;
};

/// The four pools, each of `budget.session_pool_size` sessions, built in the
/// order detector, landmarker, eye state, expression once all four paths are
/// present (`ModelFileMissing` names the first absent one), then the
/// re-ranker. The first failure is returned and releases what was built.
base::Result<ModelSet, errors::ImagingError> load_models(const CullModelPaths& paths,
                                                         const ml::ResourceBudget& budget, ml::HardwareTier tier,
                                                         lib::AppState& state, std::string_view engagement_id);

/// The re-ranker, behind its gates (a path, the Premium tier, enough memory,
/// the permit). None unless every gate passes and it loads, which never
/// happens here; `PipelineCancelled` when the engagement is cancelled while
/// waiting for the permit. Logs with target "imaging::culling".
base::Result<std::optional<LoadedVlmRanker>, errors::ImagingError> load_vlm_ranker(
    const CullModelPaths& paths, const ml::ResourceBudget& budget, ml::HardwareTier tier, lib::AppState& state,
    std::string_view engagement_id);

}  // namespace imaging::culling::models
