#pragma once
// Loading ONNX Runtime at run time: the library is never linked, so the
// program starts and serves everything but the cull without it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::culling::ml::ort_runtime {

/// The path of the loaded runtime library. On the first success the library
/// stays loaded, and its path remembered, for the life of the process; a
/// failure (`OnnxRuntimeUnavailable` with the reasons, logged at error level)
/// is not remembered, so the next call tries again. Safe from any thread.
base::Result<std::filesystem::path, errors::ImagingError> ensure_loaded();

/// Ends the runtime for the rest of the process; the last step of a
/// program's `main`, after its own work has ended. With no session left the
/// process-wide environment is released and true returned; while a session
/// still lives (work still running on another thread) the environment stays
/// and false is returned: the caller must then not run static destructors
/// beneath that work. Either way no session can be made afterwards
/// (`build_session` fails with `OnnxRuntimeUnavailable`). The library stays
/// mapped and `loaded_path` keeps its answer.
bool shutdown();

/// The path a successful `ensure_loaded` stored, if any.
std::optional<std::filesystem::path> loaded_path();

/// Where to look for the library: `ORT_DYLIB_PATH` alone when it is set to an
/// absolute path; otherwise "<exe folder>/../lib/libonnxruntime.so.1" (none
/// without an executable folder). A relative value is logged as a warning and
/// ignored; an empty one counts as unset.
std::vector<std::filesystem::path> candidate_paths(const std::optional<std::filesystem::path>& executable,
                                                   const std::optional<std::string>& ort_dylib_path);

/// Tries `candidates` in order without touching the remembered path: the
/// first that loads and yields an environment, or the reason text ("no
/// candidate locations", or one reason per candidate joined with "; ").
base::Result<std::filesystem::path, std::string> load_first(const std::vector<std::filesystem::path>& candidates);

}  // namespace imaging::culling::ml::ort_runtime
