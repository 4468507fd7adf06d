#pragma once
// The commands of the files, roots and settings area.
namespace lib {
class CommandTable;
}

namespace commands {

/// Adds `scan_directory`.
void register_commands(lib::CommandTable& table);

}  // namespace commands
