#pragma once
// The edit bridge's inbox watcher as the commands and the tools release it.
#include "lib/app_state.hpp"

namespace imaging::edit_bridge {

/// Takes the running inbox watcher out of its slot and, when there was one,
/// destroys it (which stops it) on the blocking pool. Returns at once.
void stop_inbox_watcher(lib::AppState& state);

}  // namespace imaging::edit_bridge
