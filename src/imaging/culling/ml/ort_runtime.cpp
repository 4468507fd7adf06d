#include "imaging/culling/ml/ort_runtime.hpp"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/io_error.hpp"
#include "imaging/culling/ml/ort_api.hpp"
#include "logging/log.hpp"

namespace imaging::culling::ml {
namespace {

constexpr std::string_view k_target = "imaging::ort_runtime";

// The runtime starts a thread of its own with its first environment, which
// uploads usage reports and writes a device identifier under the user's cache
// folder, unless this variable is set. That thread belongs to the library
// alone: releasing the environment leaves it running until the library's own
// static destructors join it at exit, after other destructors have freed
// what it reads. The variable is set before `main` of every program that can
// load the runtime, while no other thread can be reading the environment.
[[gnu::constructor]] void keep_runtime_reports_off() { ::setenv("ORT_DISABLE_TELEMETRY", "1", 1); }

// The one runtime of the process: set once by the first successful load. Its
// environment lives until `shutdown` at the end of `main` finds no session
// left; the library stays mapped.
struct Loaded {
  std::filesystem::path path;
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;
};

struct LoadedSlot {
  std::mutex mutex;
  std::optional<Loaded> loaded;
  std::size_t sessions = 0;  // live claims of `claim_env`
  bool shut_down = false;
};

LoadedSlot& slot() {
  // Never destroyed: a session still running on a pool thread when `main`
  // ends gives its claim back here.
  static auto* instance = new LoadedSlot();
  return *instance;
}

// Loads one candidate: the library, its API table and an environment.
base::Result<Loaded, std::string> load_one(const std::filesystem::path& candidate) {
  struct stat info {};
  if (::stat(candidate.c_str(), &info) != 0) return base::fail(candidate.string() + ": not found");
  void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return base::fail(candidate.string() + ": " + (why ? why : "cannot load the library"));
  }
  using GetApiBase = const OrtApiBase* (*)();
  auto* get_api_base = reinterpret_cast<GetApiBase>(::dlsym(handle, "OrtGetApiBase"));
  if (get_api_base == nullptr) {
    const char* why = ::dlerror();
    ::dlclose(handle);
    return base::fail(candidate.string() + ": " + (why ? why : "OrtGetApiBase not found"));
  }
  const OrtApiBase* base = get_api_base();
  const OrtApi* api = base ? base->GetApi(ORT_API_VERSION) : nullptr;
  if (api == nullptr) {
    ::dlclose(handle);
    return base::fail(candidate.string() + ": the library does not offer ONNX Runtime API version " +
                      std::to_string(ORT_API_VERSION));
  }
  OrtEnv* env = nullptr;
  if (OrtStatus* status = api->CreateEnv(ORT_LOGGING_LEVEL_WARNING, "lumenfold", &env)) {
    // The library stays mapped: the status's memory belongs to it.
    std::string message = api->GetErrorMessage(status);
    api->ReleaseStatus(status);
    return base::fail(candidate.string() + ": " + message);
  }
  // The handle is kept open for the life of the process.
  return Loaded{candidate, api, env};
}

}  // namespace

namespace ort_api {

const OrtApi& api() { return *slot().loaded->api; }

OrtEnv* claim_env() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.shut_down || !s.loaded || s.loaded->env == nullptr) return nullptr;
  ++s.sessions;
  return s.loaded->env;
}

void release_env_claim() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (s.sessions > 0) --s.sessions;
}

std::string take_message(OrtStatus* status) {
  if (status == nullptr) return {};
  const OrtApi& a = api();
  std::string message = a.GetErrorMessage(status);
  a.ReleaseStatus(status);
  return message;
}

}  // namespace ort_api

namespace ort_runtime {

std::optional<std::filesystem::path> loaded_path() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  if (!s.loaded) return std::nullopt;
  return s.loaded->path;
}

std::vector<std::filesystem::path> candidate_paths(const std::optional<std::filesystem::path>& executable,
                                                   const std::optional<std::string>& ort_dylib_path) {
  if (ort_dylib_path && !ort_dylib_path->empty()) {
    const std::filesystem::path configured(*ort_dylib_path);
    if (configured.is_absolute()) return {configured};
    LF_WARN(k_target, "ignoring non-absolute ORT_DYLIB_PATH " + *ort_dylib_path);
  }
  if (!executable || !executable->has_parent_path()) return {};
  return {executable->parent_path() / ".." / "lib" / "libonnxruntime.so.1"};
}

base::Result<std::filesystem::path, std::string> load_first(const std::vector<std::filesystem::path>& candidates) {
  if (candidates.empty()) return base::fail(std::string("no candidate locations"));
  std::string reasons;
  for (const auto& candidate : candidates) {
    auto loaded = load_one(candidate);
    if (!loaded) {
      if (!reasons.empty()) reasons += "; ";
      reasons += loaded.error();
      continue;
    }
    LF_INFO(k_target, "loaded ONNX Runtime from " + candidate.string());
    auto& s = slot();
    std::lock_guard lock(s.mutex);
    // A thread that stored a runtime first wins; this load's environment is
    // given back.
    if (!s.loaded)
      s.loaded = std::move(loaded).value();
    else
      loaded.value().api->ReleaseEnv(loaded.value().env);
    return s.loaded->path;
  }
  return base::fail(std::move(reasons));
}

base::Result<std::filesystem::path, errors::ImagingError> ensure_loaded() {
  if (auto path = loaded_path()) return *path;
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  base::Result<std::filesystem::path, std::string> outcome = base::fail(std::string());
  if (ec) {
    outcome = base::fail("cannot resolve the executable path: " + base::IoError::from_code(ec).message());
  } else {
    const char* configured = std::getenv("ORT_DYLIB_PATH");
    outcome = load_first(candidate_paths(executable, configured ? std::optional<std::string>(configured)
                                                                 : std::nullopt));
  }
  if (outcome) return std::move(outcome).value();
  LF_ERROR(k_target, "ONNX Runtime unavailable: " + outcome.error());
  return base::fail(errors::ImagingError(errors::ImagingError::OnnxRuntimeUnavailable{outcome.error()}));
}

bool shutdown() {
  auto& s = slot();
  std::lock_guard lock(s.mutex);
  s.shut_down = true;
  if (s.sessions > 0) return false;
  if (s.loaded && s.loaded->env != nullptr) {
    s.loaded->api->ReleaseEnv(s.loaded->env);
    s.loaded->env = nullptr;
  }
  return true;
}

}  // namespace ort_runtime
}  // namespace imaging::culling::ml
