/*
 * Brings edited images and status files from the watched inbox to their handlers. The receiver
 * loop takes file events one by one and also rescans the inbox at the start, after enough idle
 * timeouts and when the watcher asks for it. Events and rescans both start image jobs through
 * dispatch_jpeg_job, which enters a key in the shared in-flight set before it spawns the job; the
 * job removes the key when it ends. Status files are handled on the loop's own thread instead. The
 * shared stop flag ends the loop, the rescans and the waits.
 */
#include "imaging/edit_bridge/inbox_loop.hpp"

#include <sys/stat.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>
#include <vector>

#include "base/lock_recover.hpp"
#include "base/utf8.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "command_kit/manifest_policy.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/inbox_files.hpp"
#include "imaging/edit_bridge/status_file.hpp"
#include "logging/log.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/data_parallel.hpp"

namespace imaging::edit_bridge::inbox_loop {
namespace {

namespace fs = std::filesystem;
namespace manifest = cache::manifest;
using Clock = std::chrono::steady_clock;

constexpr std::string_view k_target = "imaging::edit_bridge";

// Changes only A to Z, so the bytes of other UTF-8 characters in a stem stay intact.
std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Removes the job's key however the job ends.
class KeyRelease {
 public:
  KeyRelease(std::shared_ptr<InFlightKeys> keys, std::string key) : keys_(std::move(keys)), key_(std::move(key)) {}
  // A copy would erase the key a second time, by then perhaps the key of a newer job for the same
  // image.
  KeyRelease(const KeyRelease&) = delete;
  KeyRelease& operator=(const KeyRelease&) = delete;
  ~KeyRelease() {
    const auto lock = base::lock_recover(keys_->mutex);
    keys_->keys.erase(key_);
  }

 private:
  std::shared_ptr<InFlightKeys> keys_;
  std::string key_;
};

void run_image_job(const WatchShared& shared, const reattach::EngagementFolder& folder, const fs::path& path,
                   std::string key) {
  // Declared first so that it is destroyed last: the key stays taken through both the wait and the
  // handling, and every return below gives it back.
  const KeyRelease release(shared.keys, std::move(key));
  const auto display = base::display_path(path);
  try {
    const auto stable = wait_for_stable(path, *shared.stop, shared.ctx->timings);
    if (!stable) {
      LF_WARN(k_target, "debounce failed for " + display + ": " + stable.error().message());
      return;
    }
    // Covers a wait that was cut short by the stop as well as a stop set just after the file
    // settled.
    if (shared.stop->load()) return;
    lib::AppEventSink<lib::Event::BridgeInboxEvent> sink(shared.ctx->app);
    if (auto handled = reattach::handle_inbox_jpeg(*shared.ctx, sink, folder.engagement_id, folder.edited_folder, path,
                                                   *shared.files);
        !handled)
      LF_WARN(k_target, "reattach failed for " + display + ": " + handled.error().message());
  } catch (...) {
    LF_ERROR(k_target, "reattach failed for " + display + ": " + runtime::describe_current_exception());
  }
}

// Waits and works on the calling thread, so status files are handled one after another, and the
// receiver loop takes no new event until this returns.
void handle_status_path(const WatchShared& shared, const reattach::EngagementFolder& folder, const fs::path& path) {
  const auto display = base::display_path(path);
  const auto stable = wait_for_stable(path, *shared.stop, shared.ctx->timings);
  if (!stable) {
    LF_WARN(k_target, "debounce failed for status file " + display + ": " + stable.error().message());
    return;
  }
  lib::AppEventSink<lib::Event::BridgeStatusEvent> sink(shared.ctx->app);
  if (auto handled = status_file::handle_status_file(*shared.ctx, sink, folder.engagement_id, path); !handled)
    LF_WARN(k_target, "status file handling failed for " + display + ": " + handled.error().message());
}

void handle_event(const WatchShared& shared, const platform::FileEvent& event) {
  for (const auto& path : event.paths) {
    // Resolved for each path, as one event can name several; a path that belongs to no engagement
    // is passed over.
    const auto folder = reattach::resolve_engagement(*shared.ctx, path);
    if (!folder) continue;
    if (path.filename() == k_status_file_name) {
      handle_status_path(shared, *folder, path);
    } else if (is_supported_jpeg(path)) {
      (void)dispatch_jpeg_job(shared, *folder, path);
    }
  }
}

std::string event_names(const platform::FileEvent& event) {
  std::string names;
  for (std::size_t i = 0; i < event.paths.size(); ++i) {
    if (i > 0) names += ',';
    names += base::utf8_lossy(event.paths[i].filename().native());
  }
  return names;
}

}  // namespace

// Returns true only when a job was started. The key leaves out the extension and ASCII case: in
// engagement "e1", "IMG_1.jpg" and "img_1.PNG" both give "e1/img_1", so the second is dropped
// while the first is in flight.
bool dispatch_jpeg_job(const WatchShared& shared, const reattach::EngagementFolder& folder, const fs::path& path) {
  const std::string stem = path.stem().native();
  if (stem.empty() || !base::is_valid_utf8(stem)) return false;
  std::string key = folder.engagement_id + "/" + lower_ascii(stem);
  {
    const auto lock = base::lock_recover(shared.keys->mutex);
    // The insert tests and claims the key in one step under the lock, so two callers can't both
    // start a job. The lock ends before the spawn, as the job needs the same mutex to release the
    // key.
    if (!shared.keys->keys.insert(key).second) {
      LF_DEBUG(k_target, "coalesced duplicate inbox event for '" + key + "'");
      return false;
    }
  }
  // Everything is captured by value because the job can outlive the caller's folder and path;
  // mutable lets the key be moved on.
  runtime::spawn_parallel([shared, folder, path, key = std::move(key)]() mutable {
    run_image_job(shared, folder, path, std::move(key));
  });
  return true;
}

// Finds edits for which no event was handled, by looking for the file of each photo still out with
// the editor. The reason labels the log lines, and "idle" also lowers the summary to debug level,
// as that rescan recurs. A folder that can't be used is skipped without ending the scan.
void rescan_inbox(const WatchShared& shared, std::string_view reason) {
  const auto start = Clock::now();
  const auto& ctx = *shared.ctx;
  const std::string why(reason);
  std::error_code error;
  fs::directory_iterator entries(ctx.inbox_root, error);
  if (error) {
    LF_WARN(k_target, "rescan(" + why + "): inbox root read failed: " + os_error_text(error));
    return;
  }
  std::size_t engagements = 0, candidates = 0, dispatched = 0;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    if (shared.stop->load()) return;
    std::error_code kind_error;
    if (!entries->is_directory(kind_error)) continue;
    const auto folder = reattach::resolve_engagement(ctx, entries->path());
    if (!folder) continue;
    auto opened = command_kit::open_session_manifest<void>(ctx.app_data, folder->engagement_id,
                                                            command_kit::MissingManifest<void>::return_value());
    if (!opened) {
      LF_DEBUG(k_target, "rescan(" + why + "): manifest open failed for " + folder->engagement_id + ": " +
                             opened.error().message());
      continue;
    }
    // Alternative 0 is the open manifest; anything else means the engagement has none to list.
    if (opened.value().index() != 0) continue;
    auto rows = manifest::photos::list_by_engagement(std::get<0>(opened.value()), folder->engagement_id);
    if (!rows) {
      LF_WARN(k_target, "rescan(" + why + "): list_by_engagement failed for " + folder->engagement_id + ": " +
                            rows.error().message());
      continue;
    }
    ++engagements;
    for (const auto& row : rows.value()) {
      if (shared.stop->load()) return;
      if (row.status != manifest::PhotoStatus::ExportedForEditor || !row.export_filename) continue;
      // An export name of "IMG_7" is looked up as "IMG_7.jpg" and under no other extension.
      const auto candidate = entries->path() / (*row.export_filename + ".jpg");
      struct stat info {};
      if (::stat(candidate.c_str(), &info) != 0) continue;
      ++candidates;
      // The two counts differ when a dispatch is turned down: five files found with two already in
      // flight log candidates=5 dispatched=3.
      if (dispatch_jpeg_job(shared, *folder, candidate)) ++dispatched;
    }
  }
  const auto line = "rescan(" + why + ") engagements=" + std::to_string(engagements) +
                    " candidates=" + std::to_string(candidates) + " dispatched=" + std::to_string(dispatched) + " in " +
                    std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()) +
                    "ms";
  if (reason == "idle")
    LF_DEBUG(k_target, line);
  else
    LF_INFO(k_target, line);
}

void inbox_receiver_loop(const WatchShared& shared, EventReceiver& receiver) {
  // Files that arrived before the loop began may raise no event, so they are looked for once up
  // front.
  rescan_inbox(shared, "initial");
  std::uint32_t idle_count = 0;
  std::optional<Clock::time_point> last_event;
  const auto& timings = shared.ctx->timings;
  while (!shared.stop->load()) {
    platform::FileEventItem item;
    // The timeout also bounds how long a stop goes unnoticed while no events come.
    const auto waited = receiver.receive(Clock::now() + timings.receive_timeout, item);
    if (waited == EventReceiver::Wait::Disconnected) break;
    if (waited == EventReceiver::Wait::TimedOut) {
      // Counts timeouts since the last idle rescan, not timeouts in a row: with a limit of 3, two
      // timeouts, an event and another timeout still cause a rescan.
      if (++idle_count >= timings.idle_rescan_every) {
        rescan_inbox(shared, "idle");
        idle_count = 0;
      }
      continue;
    }
    if (const auto* failure = std::get_if<std::string>(&item)) {
      LF_WARN(k_target, "notify error: " + *failure);
      continue;
    }
    const auto& event = std::get<platform::FileEvent>(item);
    using Kind = platform::FileEventKind;
    // The watcher names no files it may have missed here, so the whole inbox is looked through.
    if (event.kind == Kind::Rescan) {
      rescan_inbox(shared, "overflow");
      continue;
    }
    // Other kinds are dropped before the time is noted, so they don't affect the logged gap.
    if (event.kind != Kind::Access && event.kind != Kind::Create && event.kind != Kind::Modify) continue;
    const auto now = Clock::now();
    const auto since_ms =
        last_event ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *last_event).count() : 0;
    LF_INFO(k_target, "inbox event " + event_names(event) + " kind=" +
                          std::string(platform::file_event_kind_name(event.kind)) + " (+" + std::to_string(since_ms) +
                          "ms since last)");
    handle_event(shared, event);
    // Set to the time before the handling, so the next gap includes any wait for a status file;
    // the first event logs +0ms.
    last_event = now;
  }
  LF_INFO(k_target, "global inbox watcher loop exiting");
}

}  // namespace imaging::edit_bridge::inbox_loop
