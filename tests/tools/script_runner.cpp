/*
 * Carries out parsed steps against the application and turns the result into an exit status.
 * `run_script` takes a finished list, while `run_session` parses and runs one line at a time; both
 * drive a `StepRunner`, which dispatches calls, counts them and blocks on waits. Answers reach the
 * shared transcript through resolvers, and the waits compare its totals with the runner's count. A
 * run that has not timed out ends in `finish`, which waits for outstanding answers before choosing
 * the status.
 */
#include "tools/script_runner.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "lib/command_call.hpp"
#include "lib/invoke_handler.hpp"

namespace harness {
namespace {

// Written for the two kinds of wait. The count is shown even if the script left it out, as in
// `wait-event cull-progress 1`.
std::string waited_for(const ScriptStep& step) {
  if (step.kind == ScriptStep::Kind::Wait) return "`wait`";
  return "`wait-event " + step.event + " " + std::to_string(step.count) + "`";
}

}  // namespace

std::string describe_timeout(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count();
  std::string text = std::to_string(ms / 1000);
  if (const auto rest = ms % 1000; rest != 0) {
    // Adding 1000 keeps the leading zeros: 50 ms becomes "1050", then "050", then "05", giving
    // "0.05 s". The loop below ends because `rest` is not zero, so some digit other than 0
    // remains.
    std::string fraction = std::to_string(rest + 1000).substr(1);  // three digits
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

namespace {

// One run's calls and waits, step by step.
class StepRunner {
 public:
  // The application, the table and the diagnostic are kept as references and must outlive the
  // runner; the transcript is shared.
  StepRunner(const lib::AppHandle& app, const lib::CommandTable& table, std::shared_ptr<Transcript> transcript,
             std::chrono::milliseconds timeout, const std::function<void(std::string_view)>& diagnostic)
      : app_(app), table_(table), transcript_(std::move(transcript)), timeout_(timeout), diagnostic_(diagnostic) {}

  /// False when a wait timed out (described on the diagnostic).
  bool step(const ScriptStep& step) {
    // Taken anew for each step, so the timeout bounds a single wait and not the whole script.
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    switch (step.kind) {
      case ScriptStep::Kind::Call: {
        // The index is zero-based and fixed at dispatch, so an answer can be matched to its call
        // even if answers arrive in another order.
        const std::size_t index = calls_++;
        // The resolver may fire after a time-out has ended the run: it holds
        // the transcript, not a reference to it.
        lib::Resolver resolver([transcript = transcript_, index, command = step.command](lib::Answer answer) {
          transcript->answered(index, command, answer);
        });
        // The ordered JSON type keeps the argument keys in the order the script wrote them.
        lib::dispatch_call(app_, lib::make_call(step.command, nlohmann::ordered_json::parse(step.args_json), resolver),
                           table_);
        return true;
      }
      case ScriptStep::Kind::Wait:
        // Covers all calls since the run began, not just those since the previous wait.
        if (transcript_->wait_answers(calls_, deadline)) return true;
        diagnostic_("line " + std::to_string(step.line) + ": " + waited_for(step) + " timed out after " +
                    describe_timeout(timeout_) + " with " + std::to_string(transcript_->answers()) + " of " +
                    std::to_string(calls_) + " calls answered");
        return false;
      case ScriptStep::Kind::WaitEvent:
        // The count is a running total: after two such events, waiting for 3 needs one more.
        if (transcript_->wait_events(step.event, step.count, deadline)) return true;
        diagnostic_("line " + std::to_string(step.line) + ": " + waited_for(step) + " timed out after " +
                    describe_timeout(timeout_) + " with " + std::to_string(transcript_->events_seen(step.event)) +
                    " seen");
        return false;
    }
    return true;
  }

  /// Waits for every call's answer: the exit status.
  int finish(int status_if_answered = -1) {
    // Gets a full timeout of its own, counted from here. Running out outranks a status passed in
    // by the caller.
    if (!transcript_->wait_answers(calls_, std::chrono::steady_clock::now() + timeout_)) {
      diagnostic_("the script's calls were not all answered within " + describe_timeout(timeout_) + ": " +
                  std::to_string(transcript_->answers()) + " of " + std::to_string(calls_));
      return k_exit_timeout;
    }
    // The default of -1 means "judge by the answers"; a bad session line passes k_exit_usage,
    // which then wins over a rejected call.
    if (status_if_answered >= 0) return status_if_answered;
    return transcript_->any_rejected() ? k_exit_rejected : k_exit_resolved;
  }

 private:
  const lib::AppHandle& app_;
  const lib::CommandTable& table_;
  std::shared_ptr<Transcript> transcript_;
  std::chrono::milliseconds timeout_;
  const std::function<void(std::string_view)>& diagnostic_;
  // Both the number of calls dispatched and the index of the next one.
  std::size_t calls_ = 0;
};

}  // namespace

int run_script(const lib::AppHandle& app, const lib::CommandTable& table, const std::vector<ScriptStep>& steps,
               const std::shared_ptr<Transcript>& transcript, std::chrono::milliseconds timeout,
               const std::function<void(std::string_view)>& diagnostic) {
  StepRunner runner(app, table, transcript, timeout, diagnostic);
  // A timed-out wait returns without `finish`, so the run does not wait a second time for missing
  // answers.
  for (const auto& step : steps)
    if (!runner.step(step)) return k_exit_timeout;
  return runner.finish();
}

int run_session(const lib::AppHandle& app, const lib::CommandTable& table,
                const std::function<std::optional<std::string>()>& next_line,
                const std::shared_ptr<Transcript>& transcript, std::chrono::milliseconds timeout,
                const std::function<void(std::string_view)>& diagnostic) {
  StepRunner runner(app, table, transcript, timeout, diagnostic);
  // Counts each line received, blank and comment lines included, for use in messages.
  for (std::size_t number = 1;; ++number) {
    const auto line = next_line();
    if (!line) break;
    // Each line is parsed after the earlier ones have run, so calls may already be under way when
    // a bad line turns up.
    auto parsed = parse_script_line(*line, number);
    if (!parsed) {
      diagnostic(parsed.error());
      return runner.finish(k_exit_usage);
    }
    // A blank or comment line yields no step, and the loop moves on to the next line.
    if (parsed.value() && !runner.step(*parsed.value())) return k_exit_timeout;
  }
  return runner.finish();
}

}  // namespace harness
