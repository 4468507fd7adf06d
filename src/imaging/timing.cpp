/*
 * Collects how long stages take and turns the figures into statistics. scope() hands out a guard
 * only while the switch is on, and the guard's destructor passes the elapsed time to record(),
 * which logs it and appends it to a mutex-guarded sink. summarize() later groups the global sink's
 * records by stage and logs the resulting lines.
 */
#include "imaging/timing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <utility>

#include "base/utf8.hpp"
#include "logging/log.hpp"

namespace imaging::timing {
namespace {

constexpr std::string_view k_target = "timing";

// Folds only `text`, so `lower` must already be lower case. The four-iterator std::equal also
// compares lengths: "NO" matches "no", but "nope" does not.
bool equals_ascii_lowercased(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

// A double that does not fit becomes the nearest end of the range.
std::uint64_t saturating_u64(double value) {
  // Written as a negation so that NaN, which fails every comparison, also ends here; converting it
  // to an integer would be undefined.
  if (!(value > 0)) return 0;
  // The bound is 2^64, which a double holds exactly, unlike the largest uint64. Casting a value at
  // or above it would be undefined.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

// Needs at least one value: with none, n - 1 would wrap and values[n / 2] would read past the end.
// summary_lines meets this by creating a stage's vector only when it has a record to add.
std::string stage_line(const std::string& stage, std::vector<std::uint64_t>& values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  std::uint64_t sum = 0;
  for (const auto v : values) sum += v;  // wraps, by design of the statistic
  // The fraction is cut off: 1 and 2 give a mean of 1.
  const std::uint64_t mean = saturating_u64(static_cast<double>(sum) / static_cast<double>(n));
  // For an even count this is the upper of the two middle values: 10, 20, 30, 40 gives values[2],
  // 30.
  const std::uint64_t median = values[n / 2];
  // The index is rounded down: 100 values give 98.01 and so index 98, while two values give 0.99
  // and so index 0, the smaller one.
  const auto p99_index = static_cast<std::size_t>(std::floor(static_cast<double>(n - 1) * 0.99));
  const std::uint64_t p99 = values[p99_index];
  return stage + " mean=" + std::to_string(mean) + " median=" + std::to_string(median) +
         " p99=" + std::to_string(p99) + " n=" + std::to_string(n);
}

}  // namespace

bool parse_switch(std::optional<std::string_view> value) noexcept {
  if (!value || value->empty()) return false;
  return !equals_ascii_lowercased(*value, "0") && !equals_ascii_lowercased(*value, "no") &&
         !equals_ascii_lowercased(*value, "false");
}

bool enabled() {
  static const bool on = [] {
    const char* value = std::getenv("LUMENFOLD_TIMING");
    if (value == nullptr || !base::is_valid_utf8(value)) return parse_switch(std::nullopt);
    return parse_switch(std::string_view(value));
  }();
  return on;
}

void TimingSink::append(TimingRecord record) {
  std::lock_guard lock(mutex_);  // released even when the append throws
  records_.push_back(std::move(record));
}

std::vector<TimingRecord> TimingSink::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

std::vector<std::string> TimingSink::summary() const {
  std::lock_guard lock(mutex_);
  return summary_lines(records_);
}

TimingSink& global_sink() {
  static TimingSink sink;
  return sink;
}

void record(TimingSink& sink, std::string_view item, std::string_view stage,
            std::chrono::nanoseconds elapsed) noexcept {
  try {
    // The sign is tested first, as a negative count would become a huge unsigned one. Part
    // microseconds are dropped: 1,999 ns counts as 1.
    const std::uint64_t micros =
        elapsed.count() <= 0 ? 0 : static_cast<std::uint64_t>(elapsed.count()) / 1000;
    // The log level decides about the line alone; the sink gets the measurement either way.
    if (logging::enabled(logging::Level::Info)) {
      std::string message = "TIMING,";
      message.append(item).append(",").append(stage).append(",").append(std::to_string(micros));
      logging::write(logging::Level::Info, k_target, message);
    }
    sink.append(TimingRecord{std::string(stage), micros});
  } catch (...) {
    // Out of memory: the measurement is lost, the measured work goes on.
  }
}

TimingGuard::TimingGuard(std::string item, std::string_view stage)
    : item_(std::move(item)), stage_(stage), start_(std::chrono::steady_clock::now()), sink_(&global_sink()) {}

TimingGuard::TimingGuard(TimingGuard&& other) noexcept
    : item_(std::move(other.item_)), stage_(other.stage_), start_(other.start_), sink_(other.sink_) {
  // Disarms the source, so that one measurement is not recorded twice.
  other.armed_ = false;
}

TimingGuard::~TimingGuard() {
  if (armed_) record(*sink_, item_, stage_, std::chrono::steady_clock::now() - start_);
}

std::optional<TimingGuard> scope(std::string_view item, std::string_view stage) {
  if (!enabled()) return std::nullopt;
  return std::optional<TimingGuard>(std::in_place, std::string(item), stage);
}

std::vector<std::string> summary_lines(std::span<const TimingRecord> records) {
  if (records.empty()) return {"=== TIMING SUMMARY === (no records)"};
  std::map<std::string, std::vector<std::uint64_t>> by_stage;  // std::string orders by bytes
  for (const auto& r : records) by_stage[r.stage].push_back(r.micros);
  std::vector<std::string> lines{"=== TIMING SUMMARY ==="};
  for (auto& [stage, values] : by_stage) lines.push_back(stage_line(stage, values));
  return lines;
}

void summarize() {
  if (!enabled()) return;
  // The sink's lock is held while the lines are built, not while they are logged.
  for (const auto& line : global_sink().summary()) LF_INFO(k_target, line);
}

}  // namespace imaging::timing
