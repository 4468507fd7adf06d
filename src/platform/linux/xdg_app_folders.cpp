/*
 * Works out the application's data, cache, log and runtime folders from the environment, falling
 * back to the home directory for all but the last. The variables are read anew on each call and
 * nothing is created on disk, so a returned path may not exist yet.
 */
#include "platform/linux/xdg_app_folders.hpp"

#include <cstdlib>

#include "base/home_dir.hpp"

namespace platform::linux {
namespace fs = std::filesystem;
namespace {

// An empty variable counts as unset, so callers fall through to their next choice.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Relative values of the XDG variables are to be ignored.
std::optional<fs::path> absolute_variable(const char* name) {
  auto value = variable(name);
  if (!value || !fs::path(*value).is_absolute()) return std::nullopt;
  return fs::path(*value);
}

// With XDG_CACHE_HOME set to "cache", the relative value is dropped and the result is .cache under
// the home directory. The home directory is looked up only when the variable gives nothing.
std::optional<fs::path> xdg_dir(const char* name, const fs::path& home_relative) {
  if (auto dir = absolute_variable(name)) return dir;
  const auto home = base::current_home_dir();
  if (!home) return std::nullopt;
  return fs::path(*home) / home_relative;
}

}  // namespace

XdgAppFolders::XdgAppFolders(std::string identifier, std::optional<fs::path> data_override)
    : identifier_(std::move(identifier)), data_override_(std::move(data_override)) {}

base::Result<fs::path, errors::ManifestError> XdgAppFolders::data_dir() const {
  if (data_override_) return *data_override_;
  // Taken as it stands: a relative path is accepted here, and the identifier is not appended,
  // unlike the XDG result below.
  if (auto dir = variable(k_data_dir_variable.data())) return fs::path(*dir);
  auto base = xdg_dir("XDG_DATA_HOME", fs::path(".local") / "share");
  if (!base) return base::fail(errors::ManifestError::AppDataDirUnavailable{"no home directory found"});
  return *base / identifier_;
}

std::optional<fs::path> XdgAppFolders::cache_dir() const {
  auto base = xdg_dir("XDG_CACHE_HOME", ".cache");
  if (!base) return std::nullopt;
  return *base / identifier_;
}

std::optional<fs::path> XdgAppFolders::log_dir() const {
  auto base = xdg_dir("XDG_STATE_HOME", fs::path(".local") / "state");
  if (!base) return std::nullopt;
  return *base / identifier_ / "logs";
}

std::optional<fs::path> runtime_dir() { return absolute_variable("XDG_RUNTIME_DIR"); }

}  // namespace platform::linux
