#pragma once
// The harness's cull mode: one engagement culled as the finalize task would
// cull it, without the engagement's lifecycle around it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "imaging/culling/models/model_set.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "lib/app_handle.hpp"

namespace harness {

struct CullRequest {
  std::string engagement_id;
  std::string profile = "lifestyle";  // a preset's name, else a file's path
  std::optional<std::uint64_t> cancel_after;
};

/// The model files named by CENTERFACE_MODEL_PATH, FACE_LANDMARKER_MODEL_PATH,
/// EYE_STATE_MODEL_PATH and EXPRESSION_MODEL_PATH; an unset variable leaves
/// its model absent.
imaging::culling::models::CullModelPaths model_paths_from_environment();

/// The preset of that name, else the profile file at that path.
base::Result<imaging::culling::signals::ScoringProfile, errors::CommandError> load_cull_profile(
    const std::string& name_or_path);

/// Culls the engagement on the blocking pool. Events reach the application's
/// emitter as they happen; the summary, or the command error of the failure,
/// is written as one line {"result":...} or {"error":...}. Exit status: 0
/// for a summary, 1 for an error, 3 when the run outlives `timeout`.
int run_cull(const lib::AppHandle& app, const CullRequest& request,
             const std::function<void(std::string_view)>& write_line, std::chrono::milliseconds timeout,
             const std::function<void(std::string_view)>& diagnostic);

}  // namespace harness
