/*
 * Runs small scripts through the parser and the runner against a private command table, then
 * compares the printed lines, the diagnostics and the exit status. A Transcript serves both as the
 * application's event emitter and as the runner's record of answers, so events and answers land in
 * one ordered list. That list sits behind a mutex because lines can arrive from more than one
 * thread. Whole scripts go through one helper, while the session test hands over input lines
 * through a callback and notes how much had been printed at each request.
 */
#include "tools/script_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "runtime/executor.hpp"

namespace {

using namespace std::chrono_literals;
using lib::CommandResult;
using lib::Json;
namespace param = lib::param;

// Commands that emit events, answer late or refuse, so that the script's
// waits have something to wait for.
const lib::CommandTable& table() {
  // The table is built on the first call and never deleted, so references to it stay valid until
  // the process ends, even for a call still pending after a time-out.
  static const auto* t = [] {
    auto* table = new lib::CommandTable();
    table->add_immediate(
        "emit",
        [](lib::AppHandle app, std::uint32_t n) -> CommandResult {
          // Payloads count from 0: n = 2 gives {"i":0} and {"i":1}, while n = 0 emits nothing and
          // still answers 0. The events go out before the handler returns, which puts their lines
          // ahead of the call's own answer.
          for (std::uint32_t i = 0; i < n; ++i) EXPECT_TRUE(app.emit("cull-progress", Json{{"i", i}}));
          return Json(n);
        },
        param::Handle{}, param::Arg<std::uint32_t>{"n"});
    table->add_async(
        "later",
        [](std::uint32_t ms) -> runtime::Task<CommandResult> {
          // Suspends instead of blocking, so the script's next step can start while this answer is
          // still pending.
          co_await runtime::sleep_for(std::chrono::milliseconds(ms));
          co_return Json("done");
        },
        param::Arg<std::uint32_t>{"ms"});
    table->add_immediate(
        "refuse",
        []() -> CommandResult { return base::fail(errors::CommandError(errors::CommandErrorCode::Cancelled, "no")); });
    return table;
  }();
  return *t;
}

struct Outcome {
  int status = -1;
  std::vector<std::string> lines;
  std::vector<std::string> diagnostics;
};

Outcome run(const std::string& script, std::chrono::milliseconds timeout = 10s) {
  // Shared ownership, captured by value in the sink, keeps the mutex and the list alive if a
  // timed-out call still holds the transcript after this function has returned.
  auto mutex = std::make_shared<std::mutex>();
  auto lines = std::make_shared<std::vector<std::string>>();
  auto transcript = std::make_shared<harness::Transcript>([mutex, lines](std::string_view line) {
    std::lock_guard lock(*mutex);
    lines->emplace_back(line);
  });
  lib::AppConfig config;
  config.emitter = transcript;
  const lib::AppHandle app(config);
  const auto steps = harness::parse_script(script);
  EXPECT_TRUE(steps) << steps.error();
  Outcome out;
  out.status = harness::run_script(app, table(), steps.value(), transcript, timeout,
                                   [&out](std::string_view text) { out.diagnostics.emplace_back(text); });
  // A call that outlived its time-out could be writing right now, so the list is copied under the
  // sink's own mutex.
  std::lock_guard lock(*mutex);
  out.lines = *lines;
  return out;
}

TEST(RunScript, PrintsAnswersAndEventsAsTheyComeAndWaitsWhereTold) {
  // Call 0 sleeps for 30 ms while call 1 emits and answers at once, so 1 is printed before 0.
  // `wait` then holds the script until 0 has answered; without it the two rejections could be
  // printed first. Call numbers follow the order in the script, not the order of the answers.
  const auto out = run(
      "later {\"ms\":30}\n"
      "emit {\"n\":2}\n"
      "wait-event cull-progress 2\n"  // both were seen before this line
      "wait\n"
      "refuse {}\n"
      "nope {}\n");
  const std::vector<std::string> expected = {
      R"({"event":"cull-progress","payload":{"i":0}})",
      R"({"event":"cull-progress","payload":{"i":1}})",
      R"({"call":1,"command":"emit","result":2})",
      R"({"call":0,"command":"later","result":"done"})",
      R"({"call":2,"command":"refuse","error":{"code":"cancelled","message":"no"}})",
      R"({"call":3,"command":"nope","error":"Command nope not found"})",
  };
  EXPECT_EQ(out.lines, expected);
  // A rejection does not stop the script: call 3 is still made after call 2 was refused. The
  // status reports it at the end, with no diagnostic.
  EXPECT_EQ(out.status, harness::k_exit_rejected);
  EXPECT_TRUE(out.diagnostics.empty());
}

TEST(RunScript, WaitsForEveryAnswerBeforeEnding) {
  // The script has no `wait` step, so it is the runner that must hold on for call 0 after the last
  // step is done.
  const auto out = run("later {\"ms\":50}\nemit {\"n\":0}\n");
  const std::vector<std::string> expected = {
      R"({"call":1,"command":"emit","result":0})",
      R"({"call":0,"command":"later","result":"done"})",
  };
  EXPECT_EQ(out.lines, expected);
  EXPECT_EQ(out.status, harness::k_exit_resolved);
}

struct TimeoutCase {
  std::string name;
  std::string script;
  std::string diagnostic;
};

const std::vector<TimeoutCase> k_timeouts = {
    // The step after the time-out never runs: it would have printed a line.
    {"EventNeverSeen", "emit {\"n\":1}\nwait-event cull-progress 2\nemit {\"n\":1}",
     "line 2: `wait-event cull-progress 2` timed out after 0.05 s with 1 seen"},
    {"AnswerTooLate", "# slow\nlater {\"ms\":500}\nwait\nemit {\"n\":1}",
     "line 3: `wait` timed out after 0.05 s with 0 of 1 calls answered"},
    {"LastAnswerTooLate", "later {\"ms\":500}",
     "the script's calls were not all answered within 0.05 s: 0 of 1"},
};

class RunScriptTimeout : public testing::TestWithParam<TimeoutCase> {};

TEST_P(RunScriptTimeout, StopsWithTheTimeoutStatusAndSaysWhy) {
  const auto out = run(GetParam().script, 50ms);
  EXPECT_EQ(out.status, harness::k_exit_timeout);
  EXPECT_EQ(out.diagnostics, std::vector<std::string>{GetParam().diagnostic});
  // EventNeverSeen prints the most: one event and the answer to call 0. In each script a step run
  // after the time-out would be call 1, so that tag must not appear.
  EXPECT_LE(out.lines.size(), 2u);
  for (const auto& line : out.lines) EXPECT_EQ(line.find("\"call\":1"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Cases, RunScriptTimeout, testing::ValuesIn(k_timeouts),
                         [](const auto& info) { return info.param.name; });

// A session's lines arrive one at a time; each runs as soon as it is read,
// before the next is even asked for.
TEST(RunSession, RunsEachLineAsItArrivesAndStopsAtABadOne) {
  auto mutex = std::make_shared<std::mutex>();
  auto lines = std::make_shared<std::vector<std::string>>();
  auto transcript = std::make_shared<harness::Transcript>([mutex, lines](std::string_view line) {
    std::lock_guard lock(*mutex);
    lines->emplace_back(line);
  });
  lib::AppConfig config;
  config.emitter = transcript;
  const lib::AppHandle app(config);
  const std::vector<std::string> input = {"emit {\"n\":1}", "", "# seen the event? then", "wait-event cull-progress",
                                          "emit {\"n\":0}", "wait-evnt x", "emit {\"n\":5}"};
  std::size_t next = 0;
  std::vector<std::size_t> printed_before;  // lines printed when each input line was asked for
  std::vector<std::string> diagnostics;
  const int status = harness::run_session(
      app, table(),
      [&]() -> std::optional<std::string> {
        {
          std::lock_guard lock(*mutex);
          printed_before.push_back(lines->size());
        }
        if (next == input.size()) return std::nullopt;
        return input[next++];
      },
      transcript, 10s, [&](std::string_view text) { diagnostics.emplace_back(text); });
  EXPECT_EQ(status, harness::k_exit_usage);
  EXPECT_EQ(diagnostics, std::vector<std::string>{"line 6: the arguments are not JSON: x"});
  // The first call had answered by the time the second line was read.
  ASSERT_GE(printed_before.size(), 2U);
  // The two lines are the event with i = 0 and the answer to call 0.
  EXPECT_EQ(printed_before[1], 2U);
  const std::vector<std::string> expected = {
      R"({"event":"cull-progress","payload":{"i":0}})",
      R"({"call":0,"command":"emit","result":1})",
      R"({"call":1,"command":"emit","result":0})",
  };
  std::lock_guard lock(*mutex);
  EXPECT_EQ(*lines, expected);
}

TEST(DescribeTimeout, WritesSecondsWithoutTrailingZeros) {
  EXPECT_EQ(harness::describe_timeout(30s), "30 s");
  EXPECT_EQ(harness::describe_timeout(250ms), "0.25 s");
  EXPECT_EQ(harness::describe_timeout(1001ms), "1.001 s");
}

}  // namespace
