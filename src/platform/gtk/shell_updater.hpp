#pragma once
// The shell's self-update operations: "updater|check" answers the feed's
// newer release (or null) and keeps it; "updater|download_and_install"
// installs the kept release and reports its progress as the event
// "updater://download-progress" ({"event": "Started" | "Progress" |
// "Finished", "data": {...}}). Both run on the blocking pool and answer the
// page when done.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/command_call.hpp"
#include "platform/updater/updater.hpp"

namespace platform::gtk {

inline constexpr std::string_view k_update_progress_event = "updater://download-progress";

class ShellUpdater {
 public:
  using Emit = std::function<void(std::string name, std::string payload_json)>;

  ShellUpdater(updater::UpdaterSettings settings, Emit emit);
  ~ShellUpdater();
  ShellUpdater(const ShellUpdater&) = delete;
  ShellUpdater& operator=(const ShellUpdater&) = delete;

  /// True for the operations answered here ("shell:updater|…").
  bool handles(std::string_view call_name) const;
  /// Answers `call` later, from another thread.
  void run(const lib::CommandCall& call);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform::gtk
