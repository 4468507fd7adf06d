#include "app/command_registry.hpp"

#include "app/shell_commands.hpp"
#include "commands/scan.hpp"
#include "imaging/ingest/commands.hpp"

namespace app {

const lib::CommandTable& command_table() {
  // Built once and never destroyed: command tasks may still be running when
  // static destructors run at exit. Each area adds its commands through its
  // own register function, listed here and nowhere else.
  static const lib::CommandTable* table = [] {
    auto* t = new lib::CommandTable();
    register_shell_commands(*t);
    imaging::ingest::commands::register_commands(*t);
    commands::scan::register_scan_commands(*t);
    return t;
  }();
  return *table;
}

}  // namespace app
