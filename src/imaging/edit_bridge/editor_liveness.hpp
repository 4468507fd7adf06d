#pragma once
// Whether the editor runs, and starting it: the process list and the
// desktop's launcher reach this area through the application's managed
// state, so that tests can give their own.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/command_table.hpp"

namespace platform {
class AppLauncher;
class ProcessList;
}  // namespace platform

namespace imaging::edit_bridge::editor_liveness {

/// The name the desktop knows the editor by.
inline constexpr std::string_view k_lightroom_app_name = "Adobe Lightroom Classic";

/// True when a process name, invalid UTF-8 shown as U+FFFD and lower-cased
/// (Unicode lower case), contains "lightroom".
bool names_lightroom(std::string_view process_name);

/// True when any process `processes` lists has such a name; false without a
/// process list.
bool probe_lightroom_running(const platform::ProcessList* processes);

/// Asks `launcher` to start the editor. editor_launch_failed with "Could not
/// start Lightroom: {why}" when the launcher could not run, "Could not open
/// Lightroom automatically: {its standard error, trimmed}" when it refused.
base::Result<void, errors::CommandError> launch_lightroom_impl(platform::AppLauncher* launcher);

/// Adds `read_editor_heartbeat`, `is_lightroom_running` and
/// `launch_lightroom`.
void register_liveness_commands(lib::CommandTable& table);

}  // namespace imaging::edit_bridge::editor_liveness
