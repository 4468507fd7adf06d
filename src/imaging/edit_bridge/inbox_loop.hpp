#pragma once
// The inbox watcher's thread: it drains the file events, rescans the inbox
// now and then, handles status files itself and hands each edited image to
// a job on the data-parallel pool. Jobs for the same engagement and stem
// (ignoring ASCII case) never overlap: a key per image is held from dispatch
// until its job ends, and events for a held key are dropped.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "imaging/edit_bridge/event_channel.hpp"
#include "imaging/edit_bridge/inbox_context.hpp"
#include "imaging/edit_bridge/inbox_file_memory.hpp"
#include "imaging/edit_bridge/reattach.hpp"
#include "platform/file_events.hpp"

namespace imaging::edit_bridge::inbox_loop {

struct InFlightKeys {
  std::mutex mutex;
  std::set<std::string, std::less<>> keys;
};

/// What the thread shares with its jobs.
struct WatchShared {
  std::shared_ptr<const InboxWatchCtx> ctx;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<InFlightKeys> keys;
  /// The inbox files this watcher's jobs refused.
  std::shared_ptr<InboxFileMemory> files = std::make_shared<InboxFileMemory>();
};

using EventReceiver = EventChannel<platform::FileEventItem>;

/// Queues a job for the image at `path` unless a job with its key is
/// queued or running; true when one was queued.
bool dispatch_jpeg_job(const WatchShared& shared, const reattach::EngagementFolder& folder,
                       const std::filesystem::path& path);

/// Looks for edits of photos still waiting for the editor: for each
/// engagement folder with a manifest, each photo in exported_for_editor
/// with an export filename whose "{stem}.jpg" exists is dispatched. Returns
/// at once when the stop flag is set. `reason` names the rescan in its log
/// line ("initial", "idle" or "overflow").
void rescan_inbox(const WatchShared& shared, std::string_view reason);

/// The thread's body; returns when the stop flag is set or the channel is
/// disconnected.
void inbox_receiver_loop(const WatchShared& shared, EventReceiver& receiver);

}  // namespace imaging::edit_bridge::inbox_loop
