#pragma once
// The commands of the edit-bridge area.
namespace lib {
class CommandTable;
}

namespace imaging::edit_bridge {

/// Adds `edit_bridge_stop_inbox_watcher` (answered at once), the plug-in's
/// installation commands, the bridge configuration commands, the outbox
/// export commands, the editor-liveness commands and the inbox watcher's start.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::edit_bridge
