#pragma once
// The commands of the gallery-publish area.
namespace lib {
class CommandTable;
}

namespace imaging::publish {

/// Adds `cancel_upload` (answered at once).
void register_commands(lib::CommandTable& table);

}  // namespace imaging::publish
