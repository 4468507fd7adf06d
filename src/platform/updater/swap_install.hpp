#pragma once
// Where the program is installed and how a new copy replaces it: the new
// folder is prepared beside the program's folder (same file system) and the
// two are swapped by renaming.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace platform::updater {

/// The install location must let the program's folder be replaced: both it
/// and the folder holding it writable. The error carries the OS text the
/// interface classifies as a read-only install location.
base::Result<void, std::string> check_install_location(const std::filesystem::path& program_dir);

/// A fresh, empty staging folder beside `program_dir`.
base::Result<std::filesystem::path, std::string> make_staging_dir(const std::filesystem::path& program_dir);

/// Puts `new_dir` in the place of `program_dir`: the old folder is renamed
/// aside, the new one renamed into place, the old one removed. When the
/// second rename fails the old folder is renamed back.
base::Result<void, std::string> swap_into_place(const std::filesystem::path& new_dir,
                                                const std::filesystem::path& program_dir);

}  // namespace platform::updater
