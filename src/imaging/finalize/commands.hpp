#pragma once
// The finalize area's commands of the interface.

namespace lib {
class CommandTable;
}

namespace imaging::finalize {

/// Adds the lifecycle, recovery and cleanup commands.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::finalize
