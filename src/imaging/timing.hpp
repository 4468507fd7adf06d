#pragma once
// Stage timing for performance work: how long each stage of the import, cull
// and edit-bridge pipelines takes, written to the log under the target
// "timing". Costs nothing while LUMENFOLD_TIMING leaves it off.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace imaging::timing {

/// The switch as the text of LUMENFOLD_TIMING decides it (none: unset, or not
/// valid UTF-8): off for none, "", and "0", "no" or "false" in any ASCII letter
/// case; on for anything else, untrimmed (" 0" and "off" are on).
bool parse_switch(std::optional<std::string_view> value) noexcept;

/// The switch, read from the environment on first use and fixed from then on.
bool enabled();

struct TimingRecord {
  std::string stage;
  std::uint64_t micros = 0;

  bool operator==(const TimingRecord&) const = default;
};

/// Measurements in the order recorded. Only grows.
class TimingSink {
 public:
  void append(TimingRecord record);

  /// A copy of every measurement so far.
  std::vector<TimingRecord> records() const;

  /// The summary lines of every measurement so far (see `summary_lines`).
  std::vector<std::string> summary() const;

 private:
  mutable std::mutex mutex_;
  std::vector<TimingRecord> records_;
};

/// The process-wide sink that everything in the application records into.
TimingSink& global_sink();

/// Logs "TIMING,<item>,<stage>,<micros>" at info level (target "timing") and
/// appends the measurement to `sink`. Does not consult the switch: callers
/// timing a single call test `enabled()` before taking time stamps.
/// A negative `elapsed` counts as zero.
void record(TimingSink& sink, std::string_view item, std::string_view stage,
            std::chrono::nanoseconds elapsed) noexcept;

/// Measures from its creation until it is destroyed, then records into the
/// global sink.
class TimingGuard {
 public:
  /// `stage` is one of the fixed stage names: a string literal, which outlives
  /// the guard.
  TimingGuard(std::string item, std::string_view stage);
  TimingGuard(TimingGuard&& other) noexcept;
  TimingGuard(const TimingGuard&) = delete;
  TimingGuard& operator=(const TimingGuard&) = delete;
  TimingGuard& operator=(TimingGuard&&) = delete;
  ~TimingGuard();

 private:
  std::string item_;
  std::string_view stage_;
  std::chrono::steady_clock::time_point start_;
  TimingSink* sink_;
  bool armed_ = true;
};

/// A guard started now, or none (and no allocation) when the switch is off.
std::optional<TimingGuard> scope(std::string_view item, std::string_view stage);

/// "=== TIMING SUMMARY === (no records)" for no records; otherwise
/// "=== TIMING SUMMARY ===" and per stage, in ascending byte order of the
/// names, "<stage> mean=<m> median=<md> p99=<p> n=<n>".
std::vector<std::string> summary_lines(std::span<const TimingRecord> records);

/// Logs the summary of the global sink, one info record per line, when the
/// switch is on; otherwise nothing.
void summarize();

}  // namespace imaging::timing
