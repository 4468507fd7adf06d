#pragma once
// The running application's folders, as its commands and tasks reach them.
#include <filesystem>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"
#include "lib/app_handle.hpp"
#include "platform/app_folders.hpp"

namespace command_kit {

/// The application's managed `platform::AppFolders`; folders that know
/// nothing (every lookup fails) when the application manages none.
const platform::AppFolders& app_folders(const lib::AppHandle& app);

/// The application data folder of this run; creates nothing.
base::Result<std::filesystem::path, errors::ManifestError> app_data_dir(const lib::AppHandle& app);

}  // namespace command_kit
