#pragma once
// The model installer's commands: start_model_install, is_model_installed,
// check_model_install_disk_space.
#include <filesystem>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/command_table.hpp"
#include "platform/mounted_volumes.hpp"

namespace imaging::model_install {

void register_commands(lib::CommandTable& table);

/// The answer of `check_model_install_disk_space` for the application data
/// directory `data_dir`: {"mount", "requiredBytes", "availableBytes", "ok"}.
base::Result<lib::CommandOutput, errors::CommandError> disk_space_report(const platform::MountedVolumes& volumes,
                                                                         const std::filesystem::path& data_dir);

}  // namespace imaging::model_install
