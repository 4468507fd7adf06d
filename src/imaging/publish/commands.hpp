#pragma once
// The commands of the gallery-publish area (Parts 10.101 to 10.105).
namespace lib {
class CommandTable;
}

namespace imaging::publish {

/// Adds `cancel_upload` (answered at once) and the fifteen asynchronous
/// commands of the publish set, the uploads, the published queries, the
/// cloud student assignments and the publish record.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::publish
