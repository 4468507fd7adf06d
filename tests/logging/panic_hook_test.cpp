/*
 * Exercises panic reports that arrive by different routes: a direct call to report, an exception
 * caught by run_guarded, and a fatal signal or std::terminate after install. While logging runs, a
 * report becomes an error record under the panic target; before that, a direct report goes to
 * standard error. Tests that depend on process-wide switches or kill the process run in a child.
 * Where the outcome of a crash is checked in the log, parent and child share a folder, because the
 * child's captured events die with it and only the file remains.
 */
#include "logging/panic_hook.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <regex>
#include <source_location>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "logging/facility.hpp"
#include "logging/log_capture.hpp"

namespace logging::panic_hook {
namespace {

using lf_test::CapturedEvent;
using lf_test::LogCapture;

// Repeats a whole UTF-8 character, so times counts characters and not bytes: 2000 four-byte
// characters give a string of 8000 bytes.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// The size test has to come first: for a text shorter than the tail the subtraction would wrap
// around and substr would throw. Comparing only the end lets tests ignore the changing time stamp.
bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

const PanicInfo k_boom{"boom", {"/src/culling/run.cpp", 12, 7}};

TEST(PanicHook, ReportIsOneErrorRecordNamingThreadLocationAndPayload) {
  LogCapture capture;
  report(k_boom);
  capture.stop();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);  // no backtrace record without the switch
  EXPECT_EQ(events[0].level, 5);
  const std::string expected = "[panic][ERROR] native-core panic on thread 'main' at /src/culling/run.cpp:12:7: boom";
  EXPECT_TRUE(ends_with(events[0].message, expected)) << events[0].message;
  const auto file = capture.file_lines();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_EQ(file[0], events[0].message);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CutCase {
  std::string name;
  std::string payload;
  std::string reported;
};

class PanicPayloadCut : public testing::TestWithParam<CutCase> {};

TEST_P(PanicPayloadCut, KeepsAtMostTwoThousandCharacters) {
  LogCapture capture;
  report(PanicInfo{GetParam().payload, {"/src/a.cpp", 1, 1}});
  capture.stop();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  // The location is compared along with the payload: without it, a report that kept 2001 letters
  // would also end in 2000 of them and pass.
  EXPECT_TRUE(ends_with(events[0].message, "/src/a.cpp:1:1: " + GetParam().reported));
}

// The marker comes on top of the 2000 kept characters, and a payload of exactly 2000 gets none.
const std::vector<CutCase> k_cut_cases = {
    {"Ascii2001", repeat("x", 2001), repeat("x", 2000) + "\u2026 [truncated]"},
    {"Ascii2000", repeat("x", 2000), repeat("x", 2000)},
    // Characters, not bytes: two-byte and four-byte characters count as one.
    {"TwoByte2001", repeat("\u00e9", 2001), repeat("\u00e9", 2000) + "\u2026 [truncated]"},
    {"TwoByte2000", repeat("\u00e9", 2000), repeat("\u00e9", 2000)},
    {"FourByte2001", repeat("\U0001F600", 2001), repeat("\U0001F600", 2000) + "\u2026 [truncated]"},
};
INSTANTIATE_TEST_SUITE_P(Cases, PanicPayloadCut, testing::ValuesIn(k_cut_cases),
                         [](const auto& info) { return info.param.name; });

TEST(PanicHook, ExceptionLeavingATaskIsReportedWithItsTextAtTheCatchingLine) {
  struct NotText {};
  // Lambdas without captures convert to plain function pointers, which lets throwers of different
  // types share one list. An exception gives its what() text, a string or a literal gives itself,
  // and any other type gives the placeholder.
  const std::vector<std::pair<void (*)(), std::string>> cases = {
      {[] { throw std::runtime_error("task failed"); }, "task failed"},
      {[] { throw std::string("owned text"); }, "owned text"},
      {[] { throw "fixed text"; }, "fixed text"},
      {[] { throw 42; }, "<non-string panic payload>"},
      {[] { throw NotText{}; }, "<non-string panic payload>"},
  };
  LogCapture capture;
  std::vector<unsigned> lines;
  for (const auto& [thrower, payload] : cases) {
    // One line, so that `here` is the line the report must name.
    const auto here = std::source_location::current(); EXPECT_FALSE(run_guarded(thrower));
    lines.push_back(here.line());
  }
  // A task that returns normally yields true and adds no record; the size check below would notice
  // an extra one.
  EXPECT_TRUE(run_guarded([] {}));
  capture.stop();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // The place is a relative path (to the checkout, or to the build folder
    // when the compiler cache rewrote the paths), as the web interface expects.
    const auto at = events[i].message.find(" at ");
    ASSERT_NE(at, std::string::npos) << events[i].message;
    // Adding 4 steps over the characters of " at " to the first one of the path.
    EXPECT_NE(events[i].message[at + 4], '/') << events[i].message;
    EXPECT_NE(events[i].message.find("tests/logging/panic_hook_test.cpp:" + std::to_string(lines[i]) + ":"),
              std::string::npos)
        << events[i].message;
    EXPECT_TRUE(ends_with(events[i].message, ": " + cases[i].second)) << events[i].message;
  }
}

TEST(PanicHook, NamesTheThreadOrUnnamed) {
  LogCapture capture;
  // Each thread is joined before the next one starts, which fixes the order of the two events. On
  // Linux a new thread inherits its creator's name, so this one must be reported as unnamed even
  // though the system has a name for it.
  std::thread([] { report(k_boom); }).join();
  std::thread([] {
    pthread_setname_np(pthread_self(), "lf-worker");
    report(k_boom);
  }).join();
  capture.stop();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_NE(events[0].message.find("panic on thread '<unnamed>' at "), std::string::npos) << events[0].message;
  EXPECT_NE(events[1].message.find("panic on thread 'lf-worker' at "), std::string::npos) << events[1].message;
}

TEST(PanicHook, BeforeLoggingIsActiveAPanicGoesToStandardErrorOnly) {
  logging::shutdown();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  report(k_boom);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  // The whole text is compared: this form has no stamp, target or level, and ends in a line feed.
  EXPECT_EQ(err, "panic on thread 'main' at /src/culling/run.cpp:12:7: boom\n");
  EXPECT_EQ(out, "");
}

TEST(PanicHook, BacktraceRecordFollowsOnlyWithTheSwitch) {
  for (const char* value : {"1", "0"}) {
    lf_test::expect_in_fresh_process([value] {
      setenv("LUMENFOLD_BACKTRACE", value, 1);
      LogCapture capture;
      report(k_boom);
      capture.stop();
      const auto events = capture.events();
      if (std::string(value) == "0") {
        // Returns here because the checks below read a second event, which exists only with the
        // switch on.
        EXPECT_EQ(events.size(), 1u);
        return;
      }
      ASSERT_EQ(events.size(), 2u);
      EXPECT_EQ(events[1].level, 4);
      // One record, one line: the frames' line breaks are escaped like any other.
      EXPECT_NE(events[1].message.find("[panic][WARN] native-core panic backtrace:\\n  0: "), std::string::npos)
          << events[1].message;
      EXPECT_EQ(events[1].message.find('\n'), std::string::npos);
    });
  }
}

TEST(PanicHook, HomeDirectoryIsRedactedInLocationAndPayload) {
  lf_test::expect_in_fresh_process([] {
    setenv("HOME", "/home/lf-panic-user", 1);
    LogCapture capture;
    // The home folder stands in both the location and the payload, so redacting only one of them
    // would fail the check below.
    report(PanicInfo{"cannot open /home/lf-panic-user/card/a.cr3", {"/home/lf-panic-user/src/run.cpp", 3, 9}});
    capture.stop();
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(ends_with(events[0].message, "at <HOME>/src/run.cpp:3:9: cannot open <HOME>/card/a.cr3"))
        << events[0].message;
  });
}

TEST(PanicHook, FatalSignalWritesTheReportToStdoutAndTheLogFile) {
  // Declared outside the block because it must outlive the child: the log is read after the child
  // has died, and this process then removes the folder.
  const lf_test::SharedDir shared;
  {
    const lf_test::DeathTestStyle fresh_process("threadsafe");
    EXPECT_EXIT(
        {
          dup2(STDERR_FILENO, STDOUT_FILENO);  // the parent can only match standard error
          LogCapture capture(/*to_stdout=*/true, logging::k_max_file_bytes, shared.path());
          install();
          LF_INFO("scan", "before the crash");
          raise(SIGILL);
        },
        testing::KilledBySignal(SIGILL),
        R"(\[panic\]\[ERROR\] native-core panic on thread 'main' at <unknown>:0:0: fatal signal SIGILL)");
  }
  const auto file = lf_test::split_lines(lf_test::read_file(shared.path() / "lumenfold-test.log"));
  // The ordinary record must already be in the file when the signal arrives, and the report is
  // added after it.
  ASSERT_EQ(file.size(), 2u);
  EXPECT_NE(file[0].find("before the crash"), std::string::npos);
  EXPECT_TRUE(std::regex_match(file[1], std::regex(R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[panic\]\[ERROR\] )"
                                                   R"(native-core panic on thread 'main' at <unknown>:0:0: )"
                                                   R"(fatal signal SIGILL)")))
      << file[1];
}

// The volatile buffer and the addition after the call keep the compiler from dropping the frame or
// turning the recursion into a loop, so each level really uses up at least 512 bytes of stack.
[[gnu::noinline]] int recurse_without_end(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return recurse_without_end(depth + 1) + frame[0];
}

// The handler runs on a stack of its own, so a thread that ran out of stack
// still gets its report written.
TEST(PanicHook, StackOverflowIsStillReported) {
  const lf_test::SharedDir shared;
  {
    const lf_test::DeathTestStyle fresh_process("threadsafe");
    // Under AddressSanitizer its own report ends the process after ours.
    EXPECT_EXIT(
        {
          LogCapture capture(false, logging::k_max_file_bytes, shared.path());
          install();
          recurse_without_end(0);
        },
        [](int) { return true; }, "");
  }
  // The predicate above accepts any way of ending, so the proof lies in the file, whose first line
  // has to be the report.
  const auto file = lf_test::split_lines(lf_test::read_file(shared.path() / "lumenfold-test.log"));
  ASSERT_FALSE(file.empty());
  EXPECT_TRUE(ends_with(file[0], "native-core panic on thread 'main' at <unknown>:0:0: fatal signal SIGSEGV")) << file[0];
}

TEST(PanicHook, TerminateIsReportedOnceAndStillEndsTheProcess) {
  const lf_test::SharedDir shared;
  {
    const lf_test::DeathTestStyle fresh_process("threadsafe");
    EXPECT_EXIT(
        {
          LogCapture capture(false, logging::k_max_file_bytes, shared.path());
          install();
          try {
            // Terminate is called inside the catch block, while the exception is still the current
            // one, so that its text is available to the report.
            throw std::runtime_error("nobody caught this");
          } catch (...) {
            std::terminate();
          }
        },
        testing::KilledBySignal(SIGABRT), "");
  }
  // The abort() that ends terminate must not add a second report.
  const auto file = lf_test::split_lines(lf_test::read_file(shared.path() / "lumenfold-test.log"));
  ASSERT_EQ(file.size(), 1u);
  EXPECT_TRUE(ends_with(file[0], "native-core panic on thread 'main' at <unknown>:0:0: nobody caught this")) << file[0];
}

TEST(PanicHook, TerminateBeforeLoggingIsActiveKeepsThePreviousHandler) {
  const lf_test::DeathTestStyle fresh_process("threadsafe");
  // No facility is started here, so the expected text is the one the standard library's own
  // terminate handler prints.
  EXPECT_EXIT(
      {
        install();
        try {
          throw std::runtime_error("too early");
        } catch (...) {
          std::terminate();
        }
      },
      testing::KilledBySignal(SIGABRT), "terminate called after throwing .*too early");
}

TEST(PanicHook, SignalSafeStampMatchesTheCalendar) {
  // The cases sit on calendar edges: the epoch, the last second of a leap day, and the day after
  // 29 February 2000. For -1, plain integer division by 86400 gives day 0 with remainder -1; the
  // right answer needs rounding down, to day -1 and second 86399, which is 23:59:59.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "[1970-01-01][00:00:00]"},          {1741338300, "[2025-03-07][09:05:00]"},
      {1709251199, "[2024-02-29][23:59:59]"}, {951868800, "[2000-03-01][00:00:00]"},
      {4102488000, "[2100-01-01][12:00:00]"}, {-1, "[1969-12-31][23:59:59]"},
  };
  for (const auto& [seconds, text] : cases) {
    // Room for 12 characters of date, 10 of time and the closing nul, which the conversion to
    // std::string below depends on.
    char out[23];
    detail::write_stamp(seconds, out);
    EXPECT_EQ(std::string(out), text) << seconds;
  }
}

TEST(PanicHook, BacktraceSwitchIsOnWhenSetToAnythingButZero) {
  EXPECT_FALSE(backtrace_switch_on(nullptr));
  EXPECT_FALSE(backtrace_switch_on("0"));
  EXPECT_TRUE(backtrace_switch_on("1"));
  EXPECT_TRUE(backtrace_switch_on("full"));
  // An empty value still counts as set; only a missing variable or exactly 0 switches the
  // backtrace off.
  EXPECT_TRUE(backtrace_switch_on(""));
}

}  // namespace
}  // namespace logging::panic_hook
