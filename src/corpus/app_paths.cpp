/*
 * Resolves the data folder first; from it callers derive the sessions root and, through the
 * session cache's own path rule, one engagement's manifest.
 */
#include "corpus/app_paths.hpp"

#include <string>

#include "cache/session_path.hpp"
#include "platform/linux/xdg_app_folders.hpp"

namespace corpus {

std::optional<std::filesystem::path> default_app_data_dir() {
  const platform::linux::XdgAppFolders folders{std::string(k_production_identifier)};
  auto dir = folders.data_dir();
  if (!dir) return std::nullopt;
  return std::move(dir).value();
}

std::filesystem::path sessions_root(const std::filesystem::path& app_data_dir) { return app_data_dir / "sessions"; }

base::Result<std::filesystem::path, errors::ManifestError> session_manifest_path(
    const std::filesystem::path& app_data_dir, std::string_view engagement_id) {
  auto dir = cache::session_path::session_dir(app_data_dir, engagement_id);
  // The refusal is passed on unchanged, so no manifest path is built from an id that session_dir
  // rejects.
  if (!dir) return base::fail(dir.error());
  return dir.value() / "manifest.sqlite";
}

}  // namespace corpus
