#pragma once
// The contract between the core and the interface as the harness states it:
// the commands with their argument keys, the command error codes and the
// event names.
#include <string>

#include "lib/command_table.hpp"

namespace harness {

/// One compact JSON object: {"commands":[{"name":..,"args":[..]},..],
/// "errors":[..],"events":[..]}. Commands in name order with their argument
/// keys in declared order; error codes as the interface receives them, in the
/// order of their enumeration; event names in the order of their indexes.
std::string describe_contract(const lib::CommandTable& table);

}  // namespace harness
