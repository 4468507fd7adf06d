#pragma once
// The process's one inbox watcher: a recursive file-event subscription on
// the editor inbox root and the thread "edit-bridge-inb" that drains it (see
// inbox_loop.hpp). Its handle lives in the `AppState` watcher slot; starting
// a watcher replaces the one running.
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "imaging/edit_bridge/inbox_context.hpp"
#include "lib/app_state.hpp"

namespace lib {
class CommandTable;
}

namespace imaging::edit_bridge {

/// Resolves `root` as an editor-inbox root, makes the variant folders,
/// subscribes to the root's events, starts the thread and only then puts the
/// new watcher in the slot. The one it replaces is stopped after the slot
/// is unlocked, before this returns. On any failure the slot and a running
/// watcher are left as they were.
base::Result<void, errors::CommandError> start_inbox_watcher_inner(const lib::AppHandle& app, std::string_view root,
                                                                   const InboxTimings& timings);

/// Takes the running inbox watcher out of its slot and, when there was one,
/// stops it on the blocking pool, then logs "inbox watcher stopped" and the
/// timing summary. Returns at once.
void stop_inbox_watcher(lib::AppState& state);

/// Adds `edit_bridge_start_inbox_watcher`.
void register_inbox_commands(lib::CommandTable& table);

}  // namespace imaging::edit_bridge
