#pragma once
// `open_folder`: shows a folder the core already trusts in the file manager.
#include <string>

#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::open_folder {

/// Opens `path` when it resolves under an allowed root (the data and cache
/// folders, the picked roots) and is a folder; a file would be launched, so
/// anything else is path_not_allowed "Path is not a folder".
runtime::Task<lib::CommandResult> open_folder(lib::AppHandle app, std::string path);

}  // namespace commands::open_folder
