/*
 * Registers one asynchronous command that takes the stored report in a blocking task and returns
 * it as JSON; a later call finds it gone and returns null.
 */
#include "app/commands.hpp"

#include <nlohmann/json.hpp>

#include "app/run_marker.hpp"
#include "command_kit/run_blocking.hpp"
#include "lib/command_table.hpp"

namespace app {
namespace {

// Hands out the previous run's unclean-exit report once.
runtime::Task<lib::CommandResult> take_unclean_exit_report(lib::AppHandle app, run_marker::RunMarkerState& state) {
  // The lambda borrows `state`, which must therefore outlive the awaited work.
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(),
                                               [&] { return run_marker::report_json(state.take_report()); });
}

}  // namespace

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("take_unclean_exit_report", take_unclean_exit_report, param::Handle{},
                  param::State<run_marker::RunMarkerState>{"state"});
}

}  // namespace app
