#include "lib/data_dir.hpp"

#include <cstdlib>

#include "base/home_dir.hpp"

namespace lib {

base::Result<std::filesystem::path, cache::error::ManifestError> app_data_dir_for(const AppHandle& app) {
  if (app.config().data_dir) return *app.config().data_dir;
  if (const char* dir = std::getenv("LUMENFOLD_DATA_DIR"); dir != nullptr && *dir != '\0')
    return std::filesystem::path(dir);
  // The XDG rule: a relative XDG_DATA_HOME is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/')
    return std::filesystem::path(xdg) / k_app_identifier;
  const auto home = base::current_home_dir();
  if (!home) return base::fail(cache::error::ManifestError::AppDataDirUnavailable{"no home directory found"});
  return std::filesystem::path(*home) / ".local" / "share" / k_app_identifier;
}

}  // namespace lib
