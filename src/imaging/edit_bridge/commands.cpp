/*
 * Fills the command table for the edit bridge. The stop command is defined here as an immediate
 * handler that works on the shared app state; the other commands come from the registration
 * functions of their own areas, which are handed the same table.
 */
#include "imaging/edit_bridge/commands.hpp"

#include <nlohmann/json.hpp>

#include "imaging/edit_bridge/config.hpp"
#include "imaging/edit_bridge/editor_liveness.hpp"
#include "imaging/edit_bridge/inbox_watcher.hpp"
#include "imaging/edit_bridge/lr_plugin.hpp"
#include "imaging/edit_bridge/outbox.hpp"
#include "lib/app_state.hpp"
#include "lib/command_table.hpp"

namespace imaging::edit_bridge {

void register_commands(lib::CommandTable& table) {
  table.add_immediate(
      "edit_bridge_stop_inbox_watcher",
      [](lib::AppState& state) -> lib::CommandResult {
        stop_inbox_watcher(state);
        // Stopping has no result to report, so the command answers with JSON null.
        return lib::Json(nullptr);
      },
      lib::param::State<lib::AppState>{"state"});
  lr_plugin::register_plugin_commands(table);
  config::register_config_commands(table);
  outbox::register_outbox_commands(table);
  editor_liveness::register_liveness_commands(table);
  register_inbox_commands(table);
}

}  // namespace imaging::edit_bridge
