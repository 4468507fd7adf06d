#pragma once
// The commands of the program itself.
namespace lib {
class CommandTable;
}

namespace app {

/// Adds `take_unclean_exit_report`.
void register_commands(lib::CommandTable& table);

}  // namespace app
