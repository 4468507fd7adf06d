// The three commands of the editor plug-in's installation; each runs its
// file work on the blocking pool.
#include <nlohmann/json.hpp>

#include "command_kit/run_blocking.hpp"
#include "imaging/edit_bridge/lr_plugin.hpp"
#include "lib/command_table.hpp"

namespace imaging::edit_bridge::lr_plugin {
namespace {

// The lambda uses `app` by reference; the coroutine frame holds it until the awaited work is done.
// No engagement manifest is involved, hence no_folder() in place of the manifest policy the outbox
// commands pass. The other two commands work the same way.
runtime::Task<lib::CommandResult> get_lightroom_plugin_status(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return plugin_status(app); });
}

runtime::Task<lib::CommandResult> install_lightroom_plugin(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return install_plugin(app); });
}

runtime::Task<lib::CommandResult> reveal_lightroom_plugin(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return reveal_plugin(app); });
}

}  // namespace

void register_plugin_commands(lib::CommandTable& table) {
  // The handle is the only parameter of each command, so callers pass no arguments of their own.
  table.add_async("get_lightroom_plugin_status", get_lightroom_plugin_status, lib::param::Handle{});
  table.add_async("install_lightroom_plugin", install_lightroom_plugin, lib::param::Handle{});
  table.add_async("reveal_lightroom_plugin", reveal_lightroom_plugin, lib::param::Handle{});
}

}  // namespace imaging::edit_bridge::lr_plugin
