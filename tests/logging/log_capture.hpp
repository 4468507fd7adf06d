#pragma once
// Test helpers: a logging facility that writes into a fresh folder and keeps
// what the interface would receive, and scenarios run in a fresh process.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "logging/facility.hpp"

namespace lf_test {

inline std::filesystem::path make_temp_dir(const char* prefix) {
  std::string pattern = ::testing::TempDir() + prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed for " << pattern;
  return pattern;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct CapturedEvent {
  std::string message;
  int level = 0;
};

/// A folder that a test and its death-test children share: the parent names it
/// in the environment before a child starts, and the child, which re-runs the
/// test from its start, finds it there.
class SharedDir {
 public:
  static constexpr const char* k_variable = "LF_TEST_SHARED_DIR";

  SharedDir() {
    if (const char* existing = std::getenv(k_variable)) {
      path_ = existing;
    } else {
      path_ = make_temp_dir("lf_shared_");
      owner_ = true;
      setenv(k_variable, path_.c_str(), 1);
    }
  }
  ~SharedDir() {
    if (!owner_) return;
    unsetenv(k_variable);
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool owner_ = false;
};

/// Runs the logging facility for one test: the log file goes to a fresh
/// folder (or `dir`), interface events are kept; stopped and removed at the end.
class LogCapture {
 public:
  static constexpr const char* k_stem = "lumenfold-test";

  explicit LogCapture(bool to_stdout = false, std::size_t max_file_bytes = logging::k_max_file_bytes,
                      std::filesystem::path dir = {})
      : dir_(dir.empty() ? make_temp_dir("lf_log_") : dir), remove_dir_(dir.empty()) {
    logging::LogConfig config;
    config.log_dir = dir_;
    config.file_stem = k_stem;
    config.to_stdout = to_stdout;
    config.max_file_bytes = max_file_bytes;
    config.on_event = [this](std::string message, int level) {
      std::lock_guard lock(mutex_);
      events_.push_back({std::move(message), level});
    };
    logging::init(std::move(config));
  }
  ~LogCapture() {
    logging::shutdown();
    std::error_code ignored;
    if (remove_dir_) std::filesystem::remove_all(dir_, ignored);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Stops logging; every queued event has been delivered when it returns.
  void stop() { logging::shutdown(); }

  std::vector<CapturedEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::filesystem::path file() const { return dir_ / (std::string(k_stem) + ".log"); }
  std::vector<std::string> file_lines() const { return split_lines(read_file(file())); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  bool remove_dir_;
  mutable std::mutex mutex_;
  std::vector<CapturedEvent> events_;
};

/// Runs `scenario` and ends the process: status 0 when none of its
/// expectations failed. A death-test child reports no results of its own, so
/// the failures are printed on standard error, where the parent shows them.
[[noreturn]] inline void run_scenario_and_exit(const std::function<void()>& scenario) {
  ::testing::TestPartResultArray results;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
    scenario();
  }
  bool failed = false;
  for (int i = 0; i < results.size(); ++i) {
    const auto& result = results.GetTestPartResult(i);
    if (!result.failed()) continue;
    failed = true;
    std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                 result.message());
  }
  std::fflush(nullptr);
  std::_Exit(failed ? 1 : 0);
}

/// Keeps a death-test style for the life of this object.
class DeathTestStyle {
 public:
  explicit DeathTestStyle(const char* style) : previous_(GTEST_FLAG_GET(death_test_style)) {
    GTEST_FLAG_SET(death_test_style, style);
  }
  ~DeathTestStyle() { GTEST_FLAG_SET(death_test_style, previous_); }

 private:
  std::string previous_;
};

/// Runs `scenario` in a fresh copy of the test program, where process-wide
/// state fixed on first use (the home forms, the timing and backtrace
/// switches, installed handlers) is still untouched. The child re-runs the test
/// from its start, so code before this call runs in both processes. The
/// scenario's expectations count: the child fails when any of them failed.
inline void expect_in_fresh_process(const std::function<void()>& scenario) {
  const DeathTestStyle fresh_process("threadsafe");
  EXPECT_EXIT(run_scenario_and_exit(scenario), ::testing::ExitedWithCode(0), "");
}

}  // namespace lf_test
