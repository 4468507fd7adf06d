#pragma once
// Where the cull finds its four face models: a path named by an environment
// variable (used as given), else the verified file in the installed models
// folder.
#include <filesystem>
#include <optional>
#include <string_view>

#include "imaging/culling/cull_summary.hpp"
#include "lib/app_handle.hpp"

namespace imaging::finalize {

/// `variable`'s value when set and valid UTF-8 (not checked further); else,
/// with an application, `<app data>/models/<file_name>` when it exists and
/// passes its integrity check; else none.
std::optional<std::filesystem::path> resolve_model(const lib::AppHandle* app, const char* variable,
                                                   std::string_view file_name);

/// The detector, landmarker, eye-state and expression models in that order;
/// never a re-ranker. Tools without an application pass null.
culling::CullModelPaths resolve_model_paths(const lib::AppHandle* app);

}  // namespace imaging::finalize
