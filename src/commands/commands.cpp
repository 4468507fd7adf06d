#include "commands/commands.hpp"

#include <string>

#include "commands/scan.hpp"
#include "lib/command_table.hpp"

namespace commands {

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("scan_directory", scan::scan_directory, param::Handle{}, param::Arg<std::string>{"path"});
}

}  // namespace commands
