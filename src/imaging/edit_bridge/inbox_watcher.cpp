/*
 * Sets up, replaces and stops the watcher of the editor inbox. A start resolves the root, prepares
 * a shared context and a channel, subscribes to file events that are sent into that channel, and
 * runs a thread that drains it. The subscription, stop flag and thread then move together into a
 * handle in the app state's slot, which is touched only under its mutex. Both replacing and
 * stopping take the old handle out under the lock and destroy it after unlocking, since
 * destruction joins a thread.
 */
#include "imaging/edit_bridge/inbox_watcher.hpp"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <thread>

#include "base/lock_recover.hpp"
#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/configured_roots.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/inbox_loop.hpp"
#include "imaging/timing.hpp"
#include "lib/command_table.hpp"
#include "logging/log.hpp"
#include "platform/file_events.hpp"
#include "platform/raw_renderer.hpp"
#include "runtime/blocking_pool.hpp"

namespace imaging::edit_bridge {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

constexpr std::string_view k_target = "imaging::edit_bridge";
// Linux keeps 15 bytes of a thread's name.
constexpr const char* k_thread_name = "edit-bridge-inb";

// Wraps a setup failure as PathUnresolved; the detail text is what tells a missing data folder
// from a failed subscription or thread start.
errors::CommandError unresolved(std::string detail) {
  return errors::to_command_error(ImagingError(ImagingError::PathUnresolved{std::move(detail)}));
}

// Owns a running watcher. Destroying it sets the stop flag, joins the
// thread (which leaves its loop at its next check) and only then ends the
// subscription.
class InboxWatcherHandle final : public lib::InboxWatcherHandleBase {
 public:
  InboxWatcherHandle(std::unique_ptr<platform::FileWatcher> watcher, std::shared_ptr<std::atomic<bool>> stop,
                     std::thread thread)
      : watcher_(std::move(watcher)), stop_(std::move(stop)), thread_(std::move(thread)) {}
  // The flag has to be set before the join, because the loop may otherwise keep waiting on a
  // channel that is still connected. A std::thread destroyed while joinable ends the process, so
  // the join cannot be left out.
  ~InboxWatcherHandle() override {
    stop_->store(true);
    if (thread_.joinable()) thread_.join();
    watcher_.reset();
  }

 private:
  std::unique_ptr<platform::FileWatcher> watcher_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::thread thread_;
};

runtime::Task<lib::CommandResult> edit_bridge_start_inbox_watcher(lib::AppHandle app, std::string root) {
  // The lambda may capture by reference because app and root are by-value coroutine parameters:
  // they stay in the coroutine's frame until the awaited work has finished.
  co_return co_await command_kit::run_blocking(
      app, command_kit::no_folder(), [&]() -> base::Result<void, errors::CommandError> {
        const auto timings = inbox_timings_for(app);
        if (!timings) return base::fail(errors::CommandError(errors::CommandErrorCode::Internal, timings.error()));
        return start_inbox_watcher_inner(app, root, timings.value());
      });
}

}  // namespace

base::Result<void, errors::CommandError> start_inbox_watcher_inner(const lib::AppHandle& app, std::string_view root,
                                                                   const InboxTimings& timings) {
  // The data folder may be missing here. It goes to the resolver unchecked, so a root error is
  // reported ahead of a missing folder; the check below must still precede the uses of its value.
  const auto data_dir = command_kit::app_data_dir(app);
  auto inbox_root = commands::configured_roots::resolve_configured_root(
      data_dir, commands::configured_roots::ConfiguredRootKind::EditorInbox, root);
  if (!inbox_root) return base::fail(std::move(inbox_root).error());
  if (!data_dir) return base::fail(unresolved("app data dir"));

  auto ctx = std::make_shared<InboxWatchCtx>(InboxWatchCtx{
      app, inbox_root.value(), data_dir.value(),
      VariantCacheDirs{data_dir.value() / "thumbnails", data_dir.value() / "previews"}, timings,
      ingest::variants::source_decoding(app.try_state<platform::RawRenderer>().get())});
  // Folders that already exist are no error, so a restart passes through here unchanged.
  for (const auto& folder : {ctx->variants.thumbnails, ctx->variants.previews}) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) return base::fail(errors::to_command_error(ImagingError(io_error(error))));
  }

  // The subscription is made before the thread starts, so events that arrive in between are sent
  // to the channel. An early return from here on destroys the local watcher and leaves the slot
  // alone.
  const auto events = app.try_state<platform::FileEvents>();
  if (!events) return base::fail(unresolved("notify init failed: no file-event source"));
  auto channel = std::make_shared<inbox_loop::EventReceiver>();
  auto watcher = events->create_watcher(
      [sender = inbox_loop::EventReceiver::Sender(channel)](platform::FileEventItem item) { sender.send(std::move(item)); });
  if (!watcher) return base::fail(unresolved("notify init failed: " + watcher.error()));
  if (auto watched = watcher.value()->watch_recursive(ctx->inbox_root); !watched)
    return base::fail(unresolved("notify watch failed: " + watched.error()));

  // Each start makes its own stop flag, so the old watcher can be told to stop while the new one
  // is already running.
  const inbox_loop::WatchShared shared{ctx, std::make_shared<std::atomic<bool>>(false),
                                       std::make_shared<inbox_loop::InFlightKeys>()};
  std::thread thread;
  try {
    // Captured by value: the thread holds its own references to the context, flag, keys and
    // channel, which outlive this call.
    thread = std::thread([shared, channel] {
      ::pthread_setname_np(::pthread_self(), k_thread_name);
      // An exception that left the thread's function would terminate the process, so it is logged
      // here and the thread ends instead.
      try {
        inbox_loop::inbox_receiver_loop(shared, *channel);
      } catch (...) {
        LF_ERROR(k_target, "inbox watcher failed: " + runtime::describe_current_exception());
      }
    });
  } catch (const std::system_error& failed) {
    return base::fail(unresolved(std::string("watcher thread spawn: ") + failed.what()));
  }
  std::unique_ptr<lib::InboxWatcherHandleBase> replaced;
  {
    auto& slot = app.app_state().inbox_watcher();
    const auto lock = base::lock_recover(slot.mutex);
    // From this assignment until the old handle is reset, both watchers can be running.
    replaced = std::move(slot.handle);
    slot.handle = std::make_unique<InboxWatcherHandle>(std::move(watcher).value(), shared.stop, std::move(thread));
  }
  // Joined outside the lock, so that a stop never waits for it.
  replaced.reset();
  LF_INFO(k_target, "global inbox watcher started at " + base::display_path(ctx->inbox_root));
  return {};
}

// The slot is empty as soon as this returns, even though the old thread may still be finishing on
// the pool. A second call then finds no handle and does nothing.
void stop_inbox_watcher(lib::AppState& state) {
  std::unique_ptr<lib::InboxWatcherHandleBase> handle;
  {
    const auto lock = base::lock_recover(state.inbox_watcher().mutex);
    handle = std::move(state.inbox_watcher().handle);
  }
  if (!handle) return;
  // Stopping joins the watcher's thread; the caller may be the main thread.
  runtime::blocking_pool().post(
      [watcher = std::shared_ptr<lib::InboxWatcherHandleBase>(std::move(handle))]() mutable {
        // Reset explicitly so that the join comes before the log line and the timing summary. The
        // shared_ptr keeps the closure copyable, which a captured unique_ptr would not.
        watcher.reset();
        LF_INFO(k_target, "inbox watcher stopped");
        timing::summarize();
      });
}

void register_inbox_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("edit_bridge_start_inbox_watcher", edit_bridge_start_inbox_watcher, param::Handle{},
                  param::Arg<std::string>{"editorInboxRoot"});
}

}  // namespace imaging::edit_bridge
