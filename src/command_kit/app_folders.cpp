#include "command_kit/app_folders.hpp"

namespace command_kit {

const platform::AppFolders& app_folders(const lib::AppHandle& app) {
  static const platform::FixedAppFolders k_none;
  // Managed state is never removed: the reference lives as long as the app.
  if (const auto folders = app.try_state<platform::AppFolders>()) return *folders;
  return k_none;
}

base::Result<std::filesystem::path, errors::ManifestError> app_data_dir(const lib::AppHandle& app) {
  return app_folders(app).data_dir();
}

}  // namespace command_kit
