/*
 * Checks how the session pool is sized from memory, thread count and two optional override
 * strings, alongside helpers that parse floats strictly, read meminfo text and print floats in
 * short form. The budget table passes memory figures and overrides in as arguments, so its results
 * do not depend on the machine or its environment. The call that reads the real machine is merely
 * expected to report more than zero. Log capture ties a dropped override to its warning, because
 * the fallback numbers alone would not show that it was noticed.
 */
#include "imaging/culling/ml/runtime_resources.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "imaging/culling/ml/float_text.hpp"
#include "logging/log_capture.hpp"

namespace imaging::culling::ml {
namespace {

constexpr std::uint64_t k_gib = 1ull << 30;

// An absent fraction or pool_size means the override is unset. expected_fraction is the value in
// force afterwards, so it is 0.3 again when a bad override was ignored.
struct BudgetCase {
  std::string name;
  std::uint64_t total, available;
  std::size_t threads;
  std::optional<std::string> fraction, pool_size;
  unsigned expected_size;
  float expected_fraction;
  std::string warning;  // empty: none
};

// The pool is what the fraction of available memory holds, capped by the thread count and at least
// 1. The figures fit 120 MiB a session: 30% of 2 GiB is 614 MiB and gives 5, while 30% of 16 GiB
// would hold 40 and is cut to 8 threads. A valid pool size replaces that result, with 0 raised to
// 1.
TEST(ResourceBudget, SizesPoolsByThreadsAndAvailableMemory) {
  const std::vector<BudgetCase> cases = {
      {"SixteenGiBEightThreads", 32 * k_gib, 16 * k_gib, 8, {}, {}, 8, 0.3f, ""},
      {"OneGiBGivesTwo", 32 * k_gib, k_gib, 8, {}, {}, 2, 0.3f, ""},
      {"TinyFractionStillOne", 32 * k_gib, 8 * k_gib, 8, "0.01", {}, 1, 0.01f, ""},
      {"AvailableNotInstalledCounts", 32 * k_gib, 2 * k_gib, 8, {}, {}, 5, 0.3f, ""},
      {"FractionAboveOne", 32 * k_gib, 16 * k_gib, 8, "1.5", {}, 8, 0.3f,
       "LUMENFOLD_MEMORY_BUDGET_FRACTION=1.5 is outside (0.0, 1.0]; ignoring"},
      {"FractionNaN", 32 * k_gib, 16 * k_gib, 8, "NaN", {}, 8, 0.3f,
       "LUMENFOLD_MEMORY_BUDGET_FRACTION=NaN is outside (0.0, 1.0]; ignoring"},
      {"FractionNotAFloat", 32 * k_gib, 16 * k_gib, 8, "abc", {}, 8, 0.3f,
       "LUMENFOLD_MEMORY_BUDGET_FRACTION=\"abc\" is not a float; ignoring"},
      {"FractionWithBlank", 32 * k_gib, 16 * k_gib, 8, "0.5 ", {}, 8, 0.3f,
       "LUMENFOLD_MEMORY_BUDGET_FRACTION=\"0.5 \" is not a float; ignoring"},
      {"FractionHex", 32 * k_gib, 16 * k_gib, 8, "0x1p-1", {}, 8, 0.3f,
       "LUMENFOLD_MEMORY_BUDGET_FRACTION=\"0x1p-1\" is not a float; ignoring"},
      {"FractionOne", 32 * k_gib, k_gib, 64, "1", {}, 8, 1.0f, ""},
      {"PoolSizeZeroIsOne", 32 * k_gib, 16 * k_gib, 8, {}, "0", 1, 0.3f, ""},
      {"PoolSizeWithPlus", 32 * k_gib, 16 * k_gib, 8, {}, "+4", 4, 0.3f, ""},
      {"PoolSizeNegative", 32 * k_gib, 16 * k_gib, 8, {}, "-1", 8, 0.3f,
       "LUMENFOLD_SESSION_POOL_SIZE=\"-1\" is not a positive integer; ignoring"},
      {"PoolSizeWithBlank", 32 * k_gib, 16 * k_gib, 8, {}, "4 ", 8, 0.3f,
       "LUMENFOLD_SESSION_POOL_SIZE=\"4 \" is not a positive integer; ignoring"},
      {"PoolSizeOverflows", 32 * k_gib, 16 * k_gib, 8, {}, "18446744073709551616", 8, 0.3f,
       "LUMENFOLD_SESSION_POOL_SIZE=\"18446744073709551616\" is not a positive integer; ignoring"},
      {"NoMemory", 0, 0, 8, {}, {}, 1, 0.3f, ""},
  };
  for (const auto& c : cases) {
    lf_test::LogCapture capture;
    const auto budget = budget_for({c.total, c.available}, c.threads, {c.fraction, c.pool_size});
    // Ends the capture before the assertions, so the events read below stem from budget_for alone.
    capture.stop();
    EXPECT_EQ(budget.session_pool_size, c.expected_size) << c.name;
    EXPECT_EQ(budget.fraction, c.expected_fraction) << c.name;
    EXPECT_EQ(budget.total_gb, c.total >> 30) << c.name;
    EXPECT_EQ(budget.available_gb, c.available >> 30) << c.name;
    EXPECT_EQ(budget.available_bytes, c.available) << c.name;
    const auto events = capture.events();
    if (c.warning.empty()) {
      EXPECT_TRUE(events.empty()) << c.name;
    } else {
      // Must abort on a mismatch, because the next line indexes the first event.
      ASSERT_EQ(events.size(), 1u) << c.name;
      EXPECT_NE(events[0].message.find(c.warning), std::string::npos) << c.name << ": " << events[0].message;
    }
  }
}

// The whole text has to be a number, so a trailing blank or an unfinished exponent yields nullopt.
// Magnitude is no error: 1e99 becomes infinity and 1e-60 becomes 0. Range is judged elsewhere,
// which is why -1 is accepted here.
TEST(ResourceBudget, ReadsPlainDecimalsOnly) {
  const std::vector<std::pair<std::string, std::optional<float>>> cases = {
      {"0.5", 0.5f},  {"+0.25", 0.25f}, {"-1", -1.0f},     {".5", 0.5f},  {"5.", 5.0f},   {"1e-1", 0.1f},
      {"2E0", 2.0f},  {"inf", INFINITY}, {"Infinity", INFINITY}, {"", std::nullopt}, {".", std::nullopt},
      {"0.5 ", std::nullopt}, {" 0.5", std::nullopt}, {"0x10", std::nullopt}, {"1e", std::nullopt},
      {"1,5", std::nullopt},  {"--1", std::nullopt}, {"1e99", INFINITY}, {"1e-60", 0.0f},
      {"1e400", INFINITY},    {"1e-400", 0.0f},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_plain_float(text), expected) << '"' << text << '"';
  // NaN is unequal to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(*parse_plain_float("nan")));
}

// The kB figures are scaled by 1024, and a missing entry reads as 0 rather than failing.
TEST(ResourceBudget, ReadsMemoryFromMeminfo) {
  const auto figures = parse_meminfo("MemTotal:       32768000 kB\nMemFree: 1 kB\nMemAvailable:   1024 kB\n");
  EXPECT_EQ(figures.total_bytes, 32768000ull * 1024);
  EXPECT_EQ(figures.available_bytes, 1024ull * 1024);
  EXPECT_EQ(parse_meminfo("nothing here").available_bytes, 0u);
  EXPECT_GT(read_memory().total_bytes, 0u);
}

TEST(ResourceBudget, PrintsNumbersShortest) {
  EXPECT_EQ(float_text(1.5f), "1.5");
  EXPECT_EQ(float_text(0.3f), "0.3");
  EXPECT_EQ(float_text(100.0f), "100");
  EXPECT_EQ(float_text(NAN), "NaN");
  EXPECT_EQ(float_text(-INFINITY), "-inf");
}

}  // namespace
}  // namespace imaging::culling::ml
