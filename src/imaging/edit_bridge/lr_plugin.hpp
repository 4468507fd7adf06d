#pragma once
// Installing the editor plug-in: the program's copy (its resources'
// "lr-plugin/lumenfold-edit-bridge") goes into Lightroom's modules folder as
// "lumenfold-edit-bridge.lrplugin". The previous copy is moved aside, not
// deleted, until the new one is in place, and the next install puts it back
// if an interruption left nothing installed.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "imaging/edit_bridge/plugin_version.hpp"
#include "lib/app_handle.hpp"

namespace lib {
class CommandTable;
}

namespace imaging::edit_bridge::lr_plugin {

enum class LightroomPluginState : std::uint8_t { Missing, Outdated, Current, Newer };

/// "missing", "outdated", "current", "newer".
std::string_view state_json_text(LightroomPluginState state);
/// "Missing", "Outdated", "Current", "Newer".
std::string_view state_log_name(LightroomPluginState state);

struct LightroomPluginStatus {
  LightroomPluginState state = LightroomPluginState::Missing;
  PluginVersion bundled;
  std::optional<PluginVersion> installed;  // none when no installed version could be read
};

/// {"state", "bundledVersion", "installedVersion" (or null)}, in this order.
void to_json(nlohmann::ordered_json& out, const LightroomPluginStatus& status);

inline constexpr std::string_view k_installed_name = "lumenfold-edit-bridge.lrplugin";
inline constexpr std::string_view k_staging_name = ".lumenfold-edit-bridge.staging";
inline constexpr std::string_view k_backup_name = ".lumenfold-edit-bridge.old";

/// The program's copy: {resource dir}/lr-plugin/lumenfold-edit-bridge.
/// Not checked to exist.
base::Result<std::filesystem::path, errors::CommandError> bundled_plugin_dir(const lib::AppHandle& app);
/// Lightroom's modules folder in the user's data folder
/// ({data}/Adobe/Lightroom/Modules). Not created.
base::Result<std::filesystem::path, errors::CommandError> lightroom_modules_dir(const lib::AppHandle& app);

/// The version in the program copy's "Info.lua".
base::Result<PluginVersion, errors::CommandError> bundled_version_at(const std::filesystem::path& resource);

/// Compares the installed copy in `modules` with the program's copy;
/// repairs nothing.
base::Result<LightroomPluginStatus, errors::CommandError> plugin_status_at(const std::filesystem::path& resource,
                                                                           const std::filesystem::path& modules);

/// Installs the program's copy over whatever is installed (a newer copy
/// too) and returns the status read afterwards, which is current.
/// Installations of this process run one at a time.
base::Result<LightroomPluginStatus, errors::CommandError> install_plugin_at(const std::filesystem::path& resource,
                                                                            const std::filesystem::path& modules);

/// The same from the application's folders; the install is logged.
base::Result<LightroomPluginStatus, errors::CommandError> plugin_status(const lib::AppHandle& app);
base::Result<LightroomPluginStatus, errors::CommandError> install_plugin(const lib::AppHandle& app);

/// Shows the installed plug-in, or (creating it) the modules folder, selected
/// in the file manager through the application's opener.
base::Result<void, errors::CommandError> reveal_plugin(const lib::AppHandle& app);

/// Copies regular files (content and permission bits) and folders of
/// `source` into `destination`, created with its parents; symbolic links and
/// other special files are skipped. Stops at the first failure.
base::Result<void, std::error_code> copy_tree(const std::filesystem::path& source,
                                              const std::filesystem::path& destination);
/// Removes a folder with its contents, or a file or link; nothing there is
/// success.
base::Result<void, std::error_code> remove_dir_if_exists(const std::filesystem::path& path);
/// True when anything stands at `path`, a dangling symbolic link included.
bool exists_no_follow(const std::filesystem::path& path);
/// Adds `get_lightroom_plugin_status`, `install_lightroom_plugin` and
/// `reveal_lightroom_plugin`.
void register_plugin_commands(lib::CommandTable& table);

/// file_system "lightroom plugin: {context}: {kind}".
errors::CommandError fs_error(std::string_view context, const std::error_code& error);

}  // namespace imaging::edit_bridge::lr_plugin
