/*
 * Drives the logging facility end to end and compares its three outputs: standard output, the log
 * file and the interface callback. Most tests build a LogCapture, log through the macros or write,
 * call stop, and only then read the results, because queued events are sure to have arrived once
 * shutdown returns. The facility is process-wide, so a test must leave it shut down: LogCapture
 * does so in its destructor, and the test that calls init directly calls shutdown itself.
 */
#include "logging/facility.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>
#include <string>

#include "logging/log.hpp"
#include "logging/log_capture.hpp"

namespace logging {
namespace {

using lf_test::LogCapture;

// The digits are left open because the stamp is the current time; the rest of the line is fixed,
// and regex_match demands that nothing precedes or follows it.
const std::regex k_run_marker_line(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\]\[run_marker\]\[INFO\] marker written)");

TEST(Logging, InfoRecordReachesStdoutFileAndInterfaceAsOneLine) {
  // The capture starts before the facility and is read after stop, so all that the facility prints
  // falls inside it.
  testing::internal::CaptureStdout();
  LogCapture capture(/*to_stdout=*/true);
  ASSERT_TRUE(active());
  LF_INFO("run_marker", "marker written");
  capture.stop();
  const std::string out = testing::internal::GetCapturedStdout();

  const auto file = capture.file_lines();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_TRUE(std::regex_match(file[0], k_run_marker_line)) << file[0];
  EXPECT_EQ(out, file[0] + "\n");
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message, file[0]);  // the interface gets the line without a line feed
  // The interface gets the level as a number that grows with severity: 3 for info, 4 for a
  // warning, 5 for an error.
  EXPECT_EQ(events[0].level, 3);
}

TEST(Logging, AForgedRecordArrivesEscapedOnOneLine) {
  testing::internal::CaptureStdout();
  LogCapture capture(/*to_stdout=*/true);
  // The literal holds a real line feed and a real escape byte; the bracket after 1b ends the hex
  // escape, since it is no hex digit.
  LF_WARN("deep_link", "link lumenfold://auth/verify?t=1\n[2025-03-07][09:05:00][panic][ERROR] forged\x1b[2J");
  capture.stop();
  const std::string out = testing::internal::GetCapturedStdout();
  const auto file = capture.file_lines();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_NE(file[0].find("verify?t=1\\n[2025-03-07][09:05:00][panic][ERROR] forged\\x1b[2J"), std::string::npos)
      << file[0];
  EXPECT_EQ(out, file[0] + "\n");
}

TEST(Logging, WritesInfoAndAboveAndNothingBelow) {
  testing::internal::CaptureStdout();
  LogCapture capture(/*to_stdout=*/true);
  EXPECT_FALSE(enabled(Level::Debug));
  EXPECT_FALSE(enabled(Level::Trace));
  EXPECT_TRUE(enabled(Level::Info));
  LF_DEBUG("scan", "debug record");
  // Calls write without the macro, so the level threshold has to hold inside write as well.
  write(Level::Debug, "scan", "debug record written directly");
  write(Level::Trace, "scan", "trace record");
  LF_ERROR("scan", "e");
  LF_WARN("scan", "w");
  LF_INFO("scan", "i");
  capture.stop();
  const std::string out = testing::internal::GetCapturedStdout();

  // The three suppressed messages contain the word record and the three kept ones do not, so one
  // search covers them all.
  EXPECT_EQ(out.find("record"), std::string::npos) << out;
  const auto file = capture.file_lines();
  ASSERT_EQ(file.size(), 3u);
  EXPECT_NE(file[0].find("[scan][ERROR] e"), std::string::npos);
  EXPECT_NE(file[1].find("[scan][WARN] w"), std::string::npos);
  EXPECT_NE(file[2].find("[scan][INFO] i"), std::string::npos);
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].level, 5);
  EXPECT_EQ(events[1].level, 4);
  EXPECT_EQ(events[2].level, 3);
}

TEST(Logging, DropsWindowingAndWebViewTargetsAndKeepsShortOnes) {
  LogCapture capture;
  LF_INFO("Gtk", "from the toolkit");
  LF_WARN("WebKit", "from the web view");
  LF_INFO("ab", "short target");
  capture.stop();
  const auto file = capture.file_lines();
  ASSERT_EQ(file.size(), 1u);
  EXPECT_NE(file[0].find("[ab][INFO] short target"), std::string::npos);
  EXPECT_EQ(capture.events().size(), 1u);
}

TEST(Logging, IsOffBeforeInitAndAfterShutdown) {
  // Puts the process into the off state whatever ran before, so shutdown has to be harmless when
  // nothing is running. LogCapture relies on the same when its destructor follows stop.
  shutdown();
  EXPECT_FALSE(active());
  EXPECT_FALSE(enabled(Level::Error));
  EXPECT_EQ(crash_outputs(), nullptr);
  write(Level::Error, "scan", "dropped");  // no facility: nothing happens
  {
    LogCapture capture;
    EXPECT_TRUE(active());
    ASSERT_NE(crash_outputs(), nullptr);
    EXPECT_EQ(std::string(crash_outputs()->file_path), capture.file().string());
  }
  EXPECT_FALSE(active());
  EXPECT_FALSE(enabled(Level::Error));
}

TEST(Logging, RotationKeepsTheFiveMostRecentFiles) {
  constexpr std::size_t k_max = 1000;
  LogCapture capture(false, k_max);
  const std::string filler(80, 'x');
  // A line here takes about 124 bytes: 22 of stamp, 16 of target and level, a space, the number
  // and its space, 80 of filler and the line feed. Eight of them make 992 bytes, so a file of 1000
  // holds eight and five files hold about 40 of the 200 records.
  for (int i = 0; i < 200; ++i) LF_INFO("rotation", std::to_string(i) + " " + filler);  // ~20 x k_max
  capture.stop();

  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(capture.dir())) {
    names.insert(entry.path().filename().string());
    EXPECT_LE(entry.file_size(), k_max) << entry.path();
  }
  EXPECT_EQ(names, (std::set<std::string>{"lumenfold-test.log", "lumenfold-test.1.log", "lumenfold-test.2.log",
                                          "lumenfold-test.3.log", "lumenfold-test.4.log"}));
  const auto newest = capture.file_lines();
  ASSERT_FALSE(newest.empty());
  EXPECT_NE(newest.back().find("] 199 "), std::string::npos) << newest.back();
  const auto oldest = lf_test::split_lines(lf_test::read_file(capture.dir() / "lumenfold-test.4.log"));
  ASSERT_FALSE(oldest.empty());
  // The bracket before and the space after the number make this match record 0 only, not 10 or
  // 100.
  EXPECT_EQ(oldest.front().find("] 0 "), std::string::npos) << "the oldest lines should be gone";
}

TEST(Logging, UnwritableLogDirectoryLeavesTheOtherOutputsWorking) {
  const auto dir = lf_test::make_temp_dir("lf_log_blocked_");
  std::ofstream(dir / "not-a-dir") << "a file where the log folder should go";
  {
    // The path leads through a regular file, so the log folder cannot be created even by a user
    // with full rights.
    LogCapture capture(false, k_max_file_bytes, dir / "not-a-dir" / "logs");
    EXPECT_TRUE(active());
    LF_ERROR("scan", "still reaches the interface");
    capture.stop();
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].message.find("still reaches the interface"), std::string::npos);
  }
  // The inner block has already ended the capture, which does not delete a folder it was given, so
  // the test removes it here.
  std::filesystem::remove_all(dir);
}

TEST(Logging, CreatesAMissingLogDirectory) {
  const auto dir = lf_test::make_temp_dir("lf_log_nested_");
  {
    LogCapture capture(false, k_max_file_bytes, dir / "a" / "b");
    LF_INFO("scan", "hello");
    capture.stop();
    EXPECT_EQ(capture.file_lines().size(), 1u);
  }
  std::filesystem::remove_all(dir);
}

TEST(Logging, InterfaceCallbackNeverHoldsUpOrHurtsTheCaller) {
  std::mutex mutex;
  std::condition_variable released;
  bool release = false;
  std::atomic<int> calls{0};
  LogConfig config;
  config.to_stdout = false;
  config.on_event = [&](std::string, int) {
    // The old value of calls is compared, so only the first delivery blocks and then throws; later
    // ones go on to log from inside the callback.
    if (calls++ == 0) {
      std::unique_lock lock(mutex);
      released.wait(lock, [&] { return release; });  // an interface that hangs
      throw std::runtime_error("emit failed");
    }
    LF_WARN("ipc::emit", "emit failed");  // a callback that logs must not feed itself
  };
  init(std::move(config));
  // The first delivery cannot finish until release is set below, so a logging call that waited for
  // the callback would hang the test here.
  for (int i = 0; i < 3; ++i) LF_INFO("scan", "record " + std::to_string(i));  // returns at once
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  // This must come before shutdown, which delivers the queue and would otherwise wait for a
  // callback that nobody releases.
  released.notify_all();
  shutdown();  // delivers what is queued
  // Three records give three calls: fewer would mean that the exception stopped delivery, more
  // that a warning logged inside the callback came back to it.
  EXPECT_EQ(calls.load(), 3);
}

// The home forms are fixed on first use in a process, so the home is set in a
// fresh one before anything reads it.
TEST(Logging, HomeDirectoryIsRedactedInAllThreeOutputs) {
  lf_test::expect_in_fresh_process([] {
    setenv("HOME", "/home/lf-redaction-user", 1);
    testing::internal::CaptureStdout();
    LogCapture capture(/*to_stdout=*/true);
    LF_INFO("scan", "scanned /home/lf-redaction-user/Pictures/card");
    capture.stop();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string expected = "[scan][INFO] scanned <HOME>/Pictures/card";
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    const auto file = capture.file_lines();
    ASSERT_EQ(file.size(), 1u);
    EXPECT_NE(file[0].find(expected), std::string::npos) << file[0];
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].message.find(expected), std::string::npos) << events[0].message;
  });
}

}  // namespace
}  // namespace logging
