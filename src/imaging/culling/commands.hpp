#pragma once
// The culling area's commands of the interface.

namespace lib {
class CommandTable;
}

namespace imaging::culling {

/// Adds `get_cull_progress`, `override_pick` and `promote_burst_sibling`.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::culling
