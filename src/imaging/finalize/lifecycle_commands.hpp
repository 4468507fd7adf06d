#pragma once
// The commands that read and move an engagement's lifecycle state.
#include "lib/command_table.hpp"

namespace imaging::finalize {

/// Adds `get_engagement_state`, `finalize_engagement`,
/// `commit_finalize_engagement`, `mark_cull_reviewed` and
/// `get_engagement_cull_outcome`.
void register_lifecycle_commands(lib::CommandTable& table);

}  // namespace imaging::finalize
