#pragma once
// The finalize area's commands of the interface.

namespace lib {
class CommandTable;
}

namespace imaging::finalize {

/// Adds `delete_rejected_photos` and `delete_editor_rejected_photos`.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::finalize
