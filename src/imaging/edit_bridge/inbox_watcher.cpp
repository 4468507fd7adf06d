#include "imaging/edit_bridge/inbox_watcher.hpp"

#include <memory>

#include "base/lock_recover.hpp"
#include "runtime/blocking_pool.hpp"

namespace imaging::edit_bridge {

void stop_inbox_watcher(lib::AppState& state) {
  std::unique_ptr<lib::InboxWatcherHandleBase> handle;
  {
    auto lock = base::lock_recover(state.inbox_watcher().mutex);
    handle = std::move(state.inbox_watcher().handle);
  }
  if (!handle) return;
  // Stopping joins the watcher's thread; the caller may be the main thread.
  runtime::blocking_pool().post(
      [watcher = std::shared_ptr<lib::InboxWatcherHandleBase>(std::move(handle))]() mutable { watcher.reset(); });
}

}  // namespace imaging::edit_bridge
