#pragma once
// The commands of the shell itself, and the release of the inbox watcher that
// the stop command and the tools share.
#include "lib/app_state.hpp"
#include "lib/command_table.hpp"

namespace app {

/// `cancel_upload`, `edit_bridge_stop_inbox_watcher` (both answered at once)
/// and `take_unclean_exit_report`.
void register_shell_commands(lib::CommandTable& table);

/// Takes the running inbox watcher out of its slot and, when there was one,
/// destroys it (which stops it) on the blocking pool. Returns at once.
void stop_inbox_watcher(lib::AppState& state);

}  // namespace app
