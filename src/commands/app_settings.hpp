#pragma once
// The user's desktop settings: "app-settings.json" in the data folder, one
// JSON object of flat dotted keys. Only the interface reads them; the core
// stores, checks and returns. Keys this build does not know survive every
// change.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "commands/json_object_file.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::app_settings {

inline constexpr std::string_view k_settings_file = "app-settings.json";
inline constexpr std::string_view k_staging_root_override_key = "staging.root.override";

/// Serialises every read-modify-write of the settings file in this process.
/// Never held together with the pending sign-in lock, nor while the keychain
/// is read.
std::mutex& app_settings_lock();

/// The settings object in `directory`.
JsonObject load(const std::filesystem::path& directory);

/// The stored override when it is a string.
std::optional<std::string> get_staging_root_override_at(const std::filesystem::path& directory);

/// Stores `path` exactly as sent once its canonical form lies under a staging
/// root (else path_not_allowed with the guard's refusal, nothing written);
/// none removes the key (the file is written all the same).
base::Result<void, errors::CommandError> set_staging_root_override_at(const std::filesystem::path& directory,
                                                                     const std::optional<std::string>& path);

runtime::Task<lib::CommandResult> get_staging_root_override(lib::AppHandle app);
runtime::Task<lib::CommandResult> set_staging_root_override(lib::AppHandle app, std::optional<std::string> path);

}  // namespace commands::app_settings
