// The three editor-liveness commands. Each runs its work on the blocking
// pool; reading the heartbeat and probing for the editor never fail once
// their arguments are read.
#include <nlohmann/json.hpp>

#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/edit_bridge/editor_heartbeat.hpp"
#include "imaging/edit_bridge/editor_liveness.hpp"
#include "lib/command_table.hpp"
#include "logging/log.hpp"
#include "platform/app_launcher.hpp"
#include "platform/process_list.hpp"
#include "runtime/blocking.hpp"

namespace imaging::edit_bridge::editor_liveness {
namespace {

constexpr std::string_view k_target = "imaging::editor_liveness";

// Answers null when there is no data folder, when the task fails and when no heartbeat was found;
// of these, this function logs just the task failure.
runtime::Task<lib::CommandResult> read_editor_heartbeat(lib::AppHandle app, std::string outbox_root) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return lib::Json(nullptr);
  // The result has two layers: the outer one says whether the task ran, the inner one whether it
  // found a heartbeat. The references captured here stay valid because the coroutine's frame holds
  // their targets across the wait.
  auto read = co_await runtime::spawn_blocking([&] { return read_editor_heartbeat_blocking(data_dir.value(), outbox_root); });
  if (!read) {
    LF_WARN(k_target, "heartbeat read task failed: " + read.error().message);
    co_return lib::Json(nullptr);
  }
  if (!read.value()) co_return lib::Json(nullptr);
  co_return lib::Json(*read.value());
}

// A false answer can mean that the editor is not running or that the probe task failed; the
// warning tells them apart.
runtime::Task<lib::CommandResult> is_lightroom_running(lib::AppHandle app) {
  // Held in the frame while the pool thread uses the raw pointer taken from it.
  const auto processes = app.try_state<platform::ProcessList>();
  auto probed = co_await runtime::spawn_blocking([&] { return probe_lightroom_running(processes.get()); });
  if (!probed) {
    LF_WARN(k_target, "lightroom probe task failed: " + probed.error().message);
    co_return lib::Json(false);
  }
  co_return lib::Json(probed.value());
}

// Unlike the two commands above, this one hands back the result of run_blocking as it is, without
// replacing a failure by a default value.
runtime::Task<lib::CommandResult> launch_lightroom(lib::AppHandle app) {
  const auto launcher = app.try_state<platform::AppLauncher>();
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(),
                                               [&] { return launch_lightroom_impl(launcher.get()); });
}

}  // namespace

void register_liveness_commands(lib::CommandTable& table) {
  table.add_async("read_editor_heartbeat", read_editor_heartbeat, lib::param::Handle{},
                  lib::param::Arg<std::string>{"outboxRoot"});
  table.add_async("is_lightroom_running", is_lightroom_running, lib::param::Handle{});
  table.add_async("launch_lightroom", launch_lightroom, lib::param::Handle{});
}

}  // namespace imaging::edit_bridge::editor_liveness
