#pragma once
// Every command this build serves.
#include "lib/command_table.hpp"

namespace app {

/// The table of every area's commands; built on first use, never changed.
const lib::CommandTable& command_table();

}  // namespace app
