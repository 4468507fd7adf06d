#pragma once
// Runs a script's steps through the same dispatcher as the desktop shell.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "tools/script.hpp"
#include "tools/transcript.hpp"

namespace harness {

/// The harness's exit statuses.
inline constexpr int k_exit_resolved = 0;  // every call resolved, every wait met
inline constexpr int k_exit_rejected = 1;  // a call was rejected
inline constexpr int k_exit_usage = 2;     // a bad command line or script line
inline constexpr int k_exit_timeout = 3;   // a wait ran out of time

/// Runs `steps` in order: a call is dispatched without waiting for its
/// answer, a wait blocks until it is met or `timeout` after it began. At the
/// end it waits, bounded alike, for every call's answer. `transcript` must be
/// `app`'s emitter; the answers go to it too. A time-out is described on
/// `diagnostic` and ends the run at once: k_exit_timeout. Otherwise
/// k_exit_rejected when any call was rejected, else k_exit_resolved.
int run_script(const lib::AppHandle& app, const lib::CommandTable& table, const std::vector<ScriptStep>& steps,
               const std::shared_ptr<Transcript>& transcript, std::chrono::milliseconds timeout,
               const std::function<void(std::string_view)>& diagnostic);

/// Runs script lines as `next_line` hands them over (the harness's
/// `--session`: standard input read as it arrives, so that a test can send a
/// call after it has seen an answer, an event or the state of a stand-in),
/// each at once, until `next_line` gives none; then waits for every answer as
/// `run_script` does. A bad line is described on `diagnostic` and ends the
/// run: k_exit_usage; the calls already made are still waited for.
int run_session(const lib::AppHandle& app, const lib::CommandTable& table,
                const std::function<std::optional<std::string>()>& next_line,
                const std::shared_ptr<Transcript>& transcript, std::chrono::milliseconds timeout,
                const std::function<void(std::string_view)>& diagnostic);

/// `timeout` for messages: "30 s", "0.25 s".
std::string describe_timeout(std::chrono::milliseconds timeout);

}  // namespace harness
