#pragma once
// The setup hook: runs once on the main thread when the event loop has
// started, prepares what commands need and starts the start-up task.
#include <future>

#include "lib/app_handle.hpp"
#include "runtime/task.hpp"

namespace app {

/// Writes the run marker and registers its state (or logs "run marker
/// disabled: {}" when the data directory is unknown), registers the Google
/// Calendar state over the managed keychain, then starts the
/// start-up task on the executor without waiting for it. Never fails. The
/// future completes when the start-up task has finished; the shell ignores it.
std::shared_future<void> on_setup(const lib::AppHandle& app);

/// The start-up task: repairs what an earlier run left behind. Never fails.
runtime::Task<void> startup_task(lib::AppHandle app);

/// Deletes the partial model downloads that an earlier run left.
runtime::Task<void> sweep_orphaned_partial_downloads(lib::AppHandle app);

}  // namespace app
