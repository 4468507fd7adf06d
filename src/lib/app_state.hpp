#pragma once
// The one process-wide record of state that commands and background tasks
// share: running culls, upload and re-ranker permits, cancel flags, the inbox
// watcher and the roots the user picked.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/picked_roots.hpp"
#include "runtime/semaphore.hpp"

namespace lib {

/// Engagement id (compared byte for byte) to the generation of its claim.
struct ActiveCulls {
  std::mutex mutex;
  std::unordered_map<std::string, std::uint64_t> claims;
};

/// The claim of one running cull; move-only. Destroying it gives the claim up,
/// unless a newer claim of the same engagement has replaced it.
class CullSlot {
 public:
  CullSlot(CullSlot&& other) noexcept = default;
  CullSlot& operator=(CullSlot&& other) noexcept;
  CullSlot(const CullSlot&) = delete;
  CullSlot& operator=(const CullSlot&) = delete;
  ~CullSlot();

  const std::string& engagement_id() const { return engagement_id_; }
  std::uint64_t generation() const { return generation_; }

 private:
  friend class AppState;
  CullSlot(std::string engagement_id, std::shared_ptr<ActiveCulls> active_culls, std::uint64_t generation)
      : engagement_id_(std::move(engagement_id)), active_culls_(std::move(active_culls)), generation_(generation) {}
  void release() noexcept;

  std::string engagement_id_;
  std::shared_ptr<ActiveCulls> active_culls_;  // empty once moved from
  std::uint64_t generation_;
};

/// Whatever runs the edit-bridge inbox watcher. Destroying it stops the
/// watcher and ends its thread, which may take a while: destroy it on the
/// blocking pool, never on the main thread.
class InboxWatcherHandleBase {
 public:
  virtual ~InboxWatcherHandleBase() = default;
};

struct InboxWatcherSlot {
  std::mutex mutex;
  std::unique_ptr<InboxWatcherHandleBase> handle;
};

class AppState {
 public:
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  static constexpr std::size_t k_upload_permits = 4;

  /// The initial state: no culls, four upload permits, one re-ranker permit,
  /// no flags, no watcher, generation 1 next.
  AppState();
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  /// Claims `engagement_id` for a cull; nothing when it is already claimed. A
  /// refused claim uses up no generation.
  std::optional<CullSlot> claim_cull(std::string_view engagement_id);
  bool is_cull_active(std::string_view engagement_id) const;
  /// True while the engagement's claim is the one of `generation`: false once
  /// a reset removed it or a later claim replaced it.
  bool is_current_claim(std::string_view engagement_id, std::uint64_t generation) const;
  /// Removes the claim whatever its generation; no effect without one.
  void force_release_cull(std::string_view engagement_id);

  /// The engagement's cancel flag, created false when missing. Ingest, the
  /// cull and uploads of one engagement share it.
  CancelFlag cancel_flag_for(std::string_view engagement_id);
  /// Sets the engagement's flag to false, creating it when missing.
  void reset_cancel(std::string_view engagement_id);

  /// Waits for the re-ranker permit and gives up (nothing) as soon as the
  /// engagement's cancel flag is set, or when the semaphore is closed. Blocks
  /// the calling thread: only for the blocking pool or plain threads.
  std::optional<runtime::Semaphore::Permit> acquire_vlm_permit(std::string_view engagement_id);

  /// At most four gallery uploads at once in the process: one permit each.
  const std::shared_ptr<runtime::Semaphore>& upload_permits() const { return upload_permits_; }
  const std::shared_ptr<runtime::Semaphore>& vlm_permit() const { return vlm_permit_; }
  InboxWatcherSlot& inbox_watcher() { return inbox_watcher_; }
  lib::PickedRoots& picked_roots() { return picked_roots_; }

 private:
  std::shared_ptr<ActiveCulls> active_culls_;
  std::shared_ptr<runtime::Semaphore> upload_permits_;
  std::shared_ptr<runtime::Semaphore> vlm_permit_;
  std::mutex cancel_mutex_;
  std::unordered_map<std::string, CancelFlag> cancel_flags_;
  InboxWatcherSlot inbox_watcher_;
  std::atomic<std::uint64_t> next_cull_generation_{1};
  lib::PickedRoots picked_roots_;
};

}  // namespace lib
