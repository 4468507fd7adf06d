#include "tools/script_runner.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"

namespace harness {
namespace {

std::string waited_for(const ScriptStep& step) {
  if (step.kind == ScriptStep::Kind::Wait) return "`wait`";
  return "`wait-event " + step.event + " " + std::to_string(step.count) + "`";
}

}  // namespace

std::string describe_timeout(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto rest = ms % 1000; rest != 0) {
    std::string fraction = std::to_string(rest + 1000).substr(1);  // three digits
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

int run_script(const lib::AppHandle& app, const lib::CommandTable& table, const std::vector<ScriptStep>& steps,
               const std::shared_ptr<Transcript>& transcript, std::chrono::milliseconds timeout,
               const std::function<void(std::string_view)>& diagnostic) {
  std::size_t calls = 0;
  for (const auto& step : steps) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    switch (step.kind) {
      case ScriptStep::Kind::Call: {
        const std::size_t index = calls++;
        // The resolver may fire after a time-out has ended the run: it holds
        // the transcript, not a reference to it.
        lib::Resolver resolver([transcript, index, command = step.command](lib::Answer answer) {
          transcript->answered(index, command, answer);
        });
        lib::dispatch_call(app, lib::make_call(step.command, nlohmann::ordered_json::parse(step.args_json), resolver),
                           table);
        break;
      }
      case ScriptStep::Kind::Wait:
        if (!transcript->wait_answers(calls, deadline)) {
          diagnostic("line " + std::to_string(step.line) + ": " + waited_for(step) + " timed out after " +
                     describe_timeout(timeout) + " with " + std::to_string(transcript->answers()) + " of " +
                     std::to_string(calls) + " calls answered");
          return k_exit_timeout;
        }
        break;
      case ScriptStep::Kind::WaitEvent:
        if (!transcript->wait_events(step.event, step.count, deadline)) {
          diagnostic("line " + std::to_string(step.line) + ": " + waited_for(step) + " timed out after " +
                     describe_timeout(timeout) + " with " + std::to_string(transcript->events_seen(step.event)) +
                     " seen");
          return k_exit_timeout;
        }
        break;
    }
  }
  if (!transcript->wait_answers(calls, std::chrono::steady_clock::now() + timeout)) {
    diagnostic("the script's calls were not all answered within " + describe_timeout(timeout) + ": " +
               std::to_string(transcript->answers()) + " of " + std::to_string(calls));
    return k_exit_timeout;
  }
  return transcript->any_rejected() ? k_exit_rejected : k_exit_resolved;
}

}  // namespace harness
