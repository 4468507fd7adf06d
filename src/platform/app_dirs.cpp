/*
 * Builds folder paths from environment variables, falling back to places under the home directory;
 * the public functions add their own suffixes to what the helpers find. Nothing is looked up on
 * disk, so a returned path need not exist.
 */
#include "platform/app_dirs.hpp"

#include <cstdlib>
#include <string>

#include "base/home_dir.hpp"

namespace platform {
namespace fs = std::filesystem;
namespace {

// A relative value counts as unset, so the result never depends on the working directory.
std::optional<fs::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path path(value);
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

std::optional<fs::path> xdg_dir(const char* variable, const fs::path& home_relative) {
  if (auto dir = absolute_variable(variable)) return dir;
  const auto home = base::current_home_dir();
  if (!home) return std::nullopt;
  return fs::path(*home) / home_relative;
}

}  // namespace

std::optional<fs::path> app_cache_dir(std::string_view identifier) {
  auto base = xdg_dir("XDG_CACHE_HOME", ".cache");
  if (!base) return std::nullopt;
  // The identifier must be relative: operator/ drops the base when its right side is absolute.
  return *base / std::string(identifier);
}

std::optional<fs::path> app_log_dir(std::string_view identifier) {
  auto base = xdg_dir("XDG_STATE_HOME", fs::path(".local") / "state");
  if (!base) return std::nullopt;
  return *base / std::string(identifier) / "logs";
}

std::optional<fs::path> runtime_dir() { return absolute_variable("XDG_RUNTIME_DIR"); }

}  // namespace platform
