#pragma once
// The ingest area's commands of the interface.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "errors/command_error.hpp"

namespace lib {
class CommandTable;
}

namespace imaging::ingest {

/// The folder a copy import uses when the photographer chose none: "staging"
/// in `data_dir`, created with its parents. Answers its path as text (bytes
/// that are not UTF-8 replaced).
base::Result<std::string, errors::CommandError> default_staging_root_at(const std::filesystem::path& data_dir);

/// Adds `get_default_staging_root`, `list_session_photos` and the import
/// commands.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::ingest
