// Test-only harness: runs commands through the same dispatcher as the desktop
// shell, headless.
//
//   lf_invoke [OPTIONS] COMMAND 'JSON-ARGS'
//   lf_invoke [OPTIONS] --script FILE|-
//   lf_invoke --describe
//   lf_invoke [OPTIONS] --cull ENGAGEMENT [--profile NAME|PATH] [--cancel-after N]
//
// One call prints every emitted event as a line {"event":name,"payload":...}
// and the call's answer (the result, the command error or the shell's
// rejection) as one JSON line. A script runs several calls in one process and
// tags each answer with its call: {"call":0,"command":name,"result":...} or
// "error" in place of "result"; its lines are described in tools/script.hpp.
// Standard output carries nothing else; logs go to standard error.
//
// Like the application it runs the setup hook first, lets the start-up task
// finish before the first call, and at the end waits for the background work
// and removes its run marker. Every wait is bounded (`--timeout`). Exit
// status: 0 every call resolved, 1 a call was rejected, 2 a bad command line
// or script line, 3 a time-out. `--session` runs script lines from standard
// input as they arrive, so that a test can play the interface: send a call,
// read its answer and events (or look at a stand-in) and send the next. `--set key=value` stores a test-only setting
// (lib::TestSettings) before the start-up task runs. `--describe` prints the
// contract the interface is checked against (commands and their argument
// keys, error codes, event names) as one JSON object and starts nothing.
// `--cull` culls one engagement as the finalize task would (tools/cull_mode.hpp):
// its events as they happen, then {"result":summary} or {"error":...}.
// The desktop is never touched: the opener only prints its calls, the file
// dialogs answer from `--desktop-script` (tools/scripted_desktop.hpp) or not
// at all, and `--set keychain=memory` keeps secrets in memory. Google's hosts
// are replaced by a stand-in with `--set google.base_url=URL` (and
// `google.redirect_wait_ms`, 5000 by default then), and a URL the opener gets
// goes to the fake browser chosen by `--set browser=...`
// (tools/scripted_desktop.hpp). `--set resource_dir=FOLDER` reads the
// program's resources (the editor plug-in) from FOLDER. Gallery uploads may go
// to a loopback object-storage stand-in with `--set upload.allow_loopback=true`.
// The inbox watcher's waits shrink with `--set edit_bridge.receive_timeout_ms=N`,
// `edit_bridge.idle_rescan_every`, `edit_bridge.stability_poll_ms` and
// `edit_bridge.stability_max_polls` (read by the watcher from the test settings).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_env.hpp"
#include "app/command_registry.hpp"
#include "app/on_setup.hpp"
#include "app/platform_services.hpp"
#include "app/process_end.hpp"
#include "app/run_marker.hpp"
#include "base/json_string.hpp"
#include "lib/app_handle.hpp"
#include "lib/test_settings.hpp"
#include "logging/facility.hpp"
#include "platform/memory_keychain.hpp"
#include "runtime/idle.hpp"
#include "tools/command_line.hpp"
#include "tools/contract.hpp"
#include "tools/cull_mode.hpp"
#include "tools/script.hpp"
#include "tools/script_runner.hpp"
#include "tools/scripted_desktop.hpp"
#include "tools/transcript.hpp"

namespace {

// One write per line: the log's thread and the main thread share standard
// error, and their lines must not interleave.
void write_to(std::FILE* stream, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

void diagnostic(std::string_view text) { write_to(stderr, "lf_invoke: " + std::string(text)); }

base::Result<std::string, std::string> read_script(const std::string& path) {
  std::ostringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) return base::fail("cannot read the script " + path);
    text << in.rdbuf();
  }
  return text.str();
}

base::Result<std::chrono::milliseconds, std::string> parse_millis(const std::string& text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return base::fail(std::string("a number of milliseconds, 1 to 999999999"));
  const auto millis = std::stoll(text);
  if (millis == 0) return base::fail(std::string("a number of milliseconds, 1 to 999999999"));
  return std::chrono::milliseconds(millis);
}

// Logging goes to standard error so that standard output stays JSON lines.
void start_logging() {
  logging::LogConfig config;
  config.to_stdout = false;
  config.on_event = [](std::string message, int) { write_to(stderr, message); };
  logging::init(std::move(config));
}

// Registered before the platform's own services, which then stay out.
void install_desktop_doubles(const lib::AppHandle& app, const harness::CommandLine& line,
                             std::vector<platform::DialogAnswer> answers, harness::ScriptedDesktop::Browser browser) {
  auto desktop = std::make_shared<harness::ScriptedDesktop>(
      std::move(answers), [](std::string_view text) { write_to(stdout, text); }, browser);
  (void)app.manage<platform::Opener>(desktop);
  if (line.desktop_script) (void)app.manage<platform::FileDialogs>(desktop);
  for (const auto& [key, value] : line.settings)
    if (key == "keychain" && value == "memory")
      (void)app.manage<platform::Keychain>(std::make_shared<platform::MemoryKeychain>());
}

int run(const harness::CommandLine& line, const std::vector<harness::ScriptStep>& steps,
        std::vector<platform::DialogAnswer> answers) {
  const auto form = line.mode == harness::CommandLine::Mode::Call ? harness::AnswerForm::Bare
                                                                   : harness::AnswerForm::Tagged;
  auto transcript = std::make_shared<harness::Transcript>([](std::string_view text) { write_to(stdout, text); }, form);
  lib::AppConfig config;
  config.emitter = transcript;
  // The stand-ins of a test run replace the build's service and Google.
  auto browser = harness::ScriptedDesktop::Browser::None;
  for (const auto& [key, value] : line.settings) {
    if (key == "service.api_base_url") config.service_api_base_url = value;
    if (key == "google.base_url") config.google_base_url = value;
    if (key == "resource_dir") config.resource_dir = value;
    if (key == "google.redirect_wait_ms") {
      const auto millis = parse_millis(value);
      if (!millis) {
        diagnostic("--set google.redirect_wait_ms: " + millis.error());
        return harness::k_exit_usage;
      }
      config.google_redirect_wait = millis.value();
    }
    if (key == "upload.allow_loopback") {
      if (value != "true" && value != "false") {
        diagnostic("--set upload.allow_loopback: true or false, not `" + value + "`");
        return harness::k_exit_usage;
      }
      config.allow_loopback_upload_urls = value == "true";
    }
    if (key == "browser") {
      const auto chosen = harness::ScriptedDesktop::parse_browser(value);
      if (!chosen) {
        diagnostic("--set browser: " + chosen.error());
        return harness::k_exit_usage;
      }
      browser = chosen.value();
    }
  }
  const lib::AppHandle app(config);

  // Registered even without `--set`, so that every harness run offers the
  // same managed state.
  auto settings = std::make_shared<lib::TestSettings>();
  for (const auto& [key, value] : line.settings) settings->set(key, value);
  (void)app.manage(std::move(settings));
  install_desktop_doubles(app, line, std::move(answers), browser);
  app::install_platform_services(app, app::identity_for(app::build_env()).identifier, line.data_dir,
                                 std::filesystem::path(LF_RAW_RENDER_HELPER_PATH));

  int status = harness::k_exit_timeout;
  if (line.mode == harness::CommandLine::Mode::Cull) {
    // Stands in for the finalize task's cull alone: no start-up task, whose
    // sweeps could start culls of their own.
    status = harness::run_cull(app, {line.cull_engagement, line.profile, line.cancel_after},
                               [](std::string_view text) { write_to(stdout, text); }, line.timeout, diagnostic);
  } else if (const auto startup = app::on_setup(app); startup.wait_for(line.timeout) != std::future_status::ready) {
    diagnostic("the start-up task did not finish within " + harness::describe_timeout(line.timeout));
  } else {
    if (line.mode == harness::CommandLine::Mode::Session) {
      const std::function<std::optional<std::string>()> next_line = []() -> std::optional<std::string> {
        std::string text;
        if (!std::getline(std::cin, text)) return std::nullopt;
        return text;
      };
      status = harness::run_session(app, app::command_table(), next_line, transcript, line.timeout, diagnostic);
    } else {
      status = harness::run_script(app, app::command_table(), steps, transcript, line.timeout, diagnostic);
    }
  }

  if (!runtime::wait_until_idle(std::chrono::steady_clock::now() + line.timeout)) {
    diagnostic("background work was still running " + harness::describe_timeout(line.timeout) + " after the last call");
    status = harness::k_exit_timeout;
  }
  if (const auto marker = app.try_state<app::run_marker::RunMarkerState>()) app::run_marker::end_run(marker->data_dir());
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const auto line = harness::parse_command_line(std::span<const char* const>(argv + 1, argc - 1));
  if (!line) {
    diagnostic(line.error());
    const auto usage = harness::usage_text();
    std::fwrite(usage.data(), 1, usage.size(), stderr);
    return harness::k_exit_usage;
  }
  if (line->mode == harness::CommandLine::Mode::Describe) {
    write_to(stdout, harness::describe_contract(app::command_table()));
    return harness::k_exit_resolved;
  }

  std::vector<harness::ScriptStep> steps;
  if (line->mode == harness::CommandLine::Mode::Script) {
    const auto text = read_script(line->script);
    if (!text) {
      diagnostic(text.error());
      return harness::k_exit_usage;
    }
    auto parsed = harness::parse_script(text.value());
    if (!parsed) {
      diagnostic(parsed.error());
      return harness::k_exit_usage;
    }
    steps = std::move(parsed).value();
  } else {
    harness::ScriptStep call;
    call.line = 1;
    call.command = line->command;
    call.args_json = line->args_json;
    steps.push_back(std::move(call));
  }

  std::vector<platform::DialogAnswer> answers;
  if (line->desktop_script) {
    const auto text = read_script(line->desktop_script->string());
    auto parsed = text ? harness::ScriptedDesktop::parse_answers(text.value())
                       : base::Result<std::vector<platform::DialogAnswer>, std::string>(base::fail(text.error()));
    if (!parsed) {
      diagnostic("--desktop-script: " + parsed.error());
      return harness::k_exit_usage;
    }
    answers = std::move(parsed).value();
  }

  start_logging();
  // Work still running past the time-out ends with the process, before any
  // static destructor could run beneath it.
  const int status = app::end_process(run(line.value(), steps, std::move(answers)));
  logging::shutdown();
  return status;
}
