#include "app/shell_commands.hpp"

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "app/run_marker.hpp"
#include "base/lock_recover.hpp"
#include "runtime/blocking_pool.hpp"

namespace app {

using lib::AppState;
using lib::CommandResult;
using lib::InboxWatcherHandleBase;
using lib::Json;
namespace param = lib::param;

void stop_inbox_watcher(lib::AppState& state) {
  std::unique_ptr<InboxWatcherHandleBase> handle;
  {
    auto lock = base::lock_recover(state.inbox_watcher().mutex);
    handle = std::move(state.inbox_watcher().handle);
  }
  if (!handle) return;
  // Stopping joins the watcher's thread; the caller is the main thread.
  runtime::blocking_pool().post(
      [watcher = std::shared_ptr<InboxWatcherHandleBase>(std::move(handle))]() mutable { watcher.reset(); });
}

void register_shell_commands(lib::CommandTable& table) {
  table.add_immediate(
      "cancel_upload",
      [](AppState& state, const std::string& engagement_id) -> CommandResult {
        // Any id gets a flag: work that starts later for it sees the cancel
        // until it clears the flag itself.
        state.cancel_flag_for(engagement_id)->exchange(true);
        return Json(nullptr);
      },
      param::State<AppState>{"state"}, param::Arg<std::string>{"engagementId"});

  table.add_immediate(
      "edit_bridge_stop_inbox_watcher",
      [](AppState& state) -> CommandResult {
        stop_inbox_watcher(state);
        return Json(nullptr);
      },
      param::State<AppState>{"state"});

  table.add_async(
      "take_unclean_exit_report",
      [](app::run_marker::RunMarkerState& state) -> runtime::Task<CommandResult> {
        co_return app::run_marker::report_json(state.take_report());
      },
      param::State<app::run_marker::RunMarkerState>{"state"});
}

}  // namespace app
