/*
 * Checks stage timing from the text of its on/off switch to the printed summary. The switch parser
 * and the summary maker get plain values, and recording runs against a sink owned by the test,
 * with the log captured beside it. The remaining tests go through the process-wide switch and
 * global sink, so they set the environment variable before the first timing call and run in a
 * process of their own.
 */
#include "imaging/timing.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "logging/log_capture.hpp"

namespace imaging::timing {
namespace {

using lf_test::LogCapture;
using namespace std::chrono_literals;

// The log lines' messages, without stamp, target and level.
std::vector<std::string> timing_messages(const LogCapture& capture) {
  std::vector<std::string> out;
  const std::string prefix = "[timing][INFO] ";
  for (const auto& event : capture.events()) {
    const auto at = event.message.find(prefix);
    // A message without the prefix is kept whole, so a foreign line shows up as a mismatch instead
    // of vanishing.
    out.push_back(at == std::string::npos ? event.message : event.message.substr(at + prefix.size()));
  }
  return out;
}

TEST(TimingSwitch, ReadsTheVariableText) {
  // The whole text must match an off word: spaces are not trimmed, so " 0" is on, and neither
  // "off" nor "nope" counts as off.
  const std::vector<std::pair<std::optional<std::string_view>, bool>> cases = {
      {std::nullopt, false}, {"", false},    {"0", false},   {"No", false},   {"no", false},
      {"FALSE", false},      {"false", false}, {"1", true},  {"true", true},  {"yes", true},
      {"off", true},         {" 0", true},   {"0 ", true},   {"nope", true},
  };
  for (const auto& [value, on] : cases) EXPECT_EQ(parse_switch(value), on) << (value ? *value : "<unset>");
}

struct SummaryCase {
  std::string name;
  std::vector<TimingRecord> records;
  std::vector<std::string> lines;
};

class TimingSummary : public testing::TestWithParam<SummaryCase> {};

TEST_P(TimingSummary, GivesTheExpectedLines) { EXPECT_EQ(summary_lines(GetParam().records), GetParam().lines); }

std::vector<TimingRecord> stage_values(const std::string& stage, std::uint64_t first, std::uint64_t last) {
  std::vector<TimingRecord> out;
  // The test v != 0 ends the loop before an unsigned v could wrap below zero, so a value 0 is not
  // produced. (1, 101) gives 101, 100 and so on down to 1.
  for (auto v = last; v >= first && v != 0; --v) out.push_back({stage, v});  // unsorted on purpose
  return out;
}

constexpr auto k_u64_max = std::numeric_limits<std::uint64_t>::max();

// The figures come from the sorted values with whole-number division. The median sits at index
// n/2, the upper middle for an even count, and p99 fits index (n-1)*99/100: for 10, 20, 40 that is
// 198/100 = 1, so 20, and for 101 values it is 99, so 100. In SumWraps the 64-bit sum of the
// maximum and 2 wraps to 1, and 1/2 gives mean 0. Stage names sort by byte, so cull.Z comes before
// cull.decode.
const std::vector<SummaryCase> k_summary_cases = {
    {"NoRecords", {}, {"=== TIMING SUMMARY === (no records)"}},
    {"ThreeValues",
     {{"cull.decode", 40}, {"cull.decode", 10}, {"cull.decode", 20}},
     {"=== TIMING SUMMARY ===", "cull.decode mean=23 median=20 p99=20 n=3"}},
    {"OneValue", {{"ingest.copy_sha", 1834}}, {"=== TIMING SUMMARY ===", "ingest.copy_sha mean=1834 median=1834 p99=1834 n=1"}},
    {"EvenCountTakesUpperMiddle",
     {{"s", 1}, {"s", 2}, {"s", 3}, {"s", 4}},
     {"=== TIMING SUMMARY ===", "s mean=2 median=3 p99=3 n=4"}},
    {"HundredAndOneValues", stage_values("s", 1, 101), {"=== TIMING SUMMARY ===", "s mean=51 median=51 p99=100 n=101"}},
    {"SumWraps", {{"s", k_u64_max}, {"s", 2}}, {"=== TIMING SUMMARY ===", "s mean=0 median=18446744073709551615 p99=2 n=2"}},
    {"StagesInByteOrder",
     {{"cull.sharpness", 5}, {"bridge.fs_copy", 7}, {"cull.Z", 1}, {"cull.decode", 3}},
     {"=== TIMING SUMMARY ===", "bridge.fs_copy mean=7 median=7 p99=7 n=1", "cull.Z mean=1 median=1 p99=1 n=1",
      "cull.decode mean=3 median=3 p99=3 n=1", "cull.sharpness mean=5 median=5 p99=5 n=1"}},
};
INSTANTIATE_TEST_SUITE_P(Cases, TimingSummary, testing::ValuesIn(k_summary_cases),
                         [](const auto& info) { return info.param.name; });

TEST(TimingRecordFn, LogsAndStoresWholeMicroseconds) {
  LogCapture capture;
  TimingSink sink;
  // 1,834,999 ns is cut to 1834 us, not rounded to 1835; 999 ns and the negative span both become
  // 0.
  record(sink, "3f9a", "cull.decode", 1'834'999ns);
  record(sink, "b7", "cull.crop", 999ns);
  record(sink, "c1", "cull.crop", -5ns);
  capture.stop();
  EXPECT_EQ(sink.records(), (std::vector<TimingRecord>{{"cull.decode", 1834}, {"cull.crop", 0}, {"cull.crop", 0}}));
  EXPECT_EQ(timing_messages(capture),
            (std::vector<std::string>{"TIMING,3f9a,cull.decode,1834", "TIMING,b7,cull.crop,0", "TIMING,c1,cull.crop,0"}));
}

TEST(TimingRecordFn, StoresEvenWhenTheLogIsOff) {
  logging::shutdown();
  TimingSink sink;
  record(sink, "x", "cull.decode", 2ms);
  EXPECT_EQ(sink.records(), (std::vector<TimingRecord>{{"cull.decode", 2000}}));
}

// The switch is fixed for a process on first use: each of these runs in a fresh one.
TEST(Timing, SwitchedOffMeasuresAndSummarisesNothing) {
  for (const char* value : {"", "0", "No", "FALSE"}) {
    lf_test::expect_in_fresh_process([value] {
      setenv("LUMENFOLD_TIMING", value, 1);
      LogCapture capture;
      EXPECT_FALSE(enabled());
      // No guard comes back while timing is off, so nothing is recorded when a scope ends, and
      // summarize below leaves out even its no-records line.
      EXPECT_FALSE(scope("p1", "cull.decode").has_value());
      summarize();
      capture.stop();
      EXPECT_TRUE(capture.events().empty());
      EXPECT_TRUE(global_sink().records().empty());
    });
  }
  lf_test::expect_in_fresh_process([] {
    unsetenv("LUMENFOLD_TIMING");
    EXPECT_FALSE(enabled());
  });
}

TEST(Timing, SummaryWithoutRecordsIsOneLine) {
  lf_test::expect_in_fresh_process([] {
    setenv("LUMENFOLD_TIMING", "1", 1);
    LogCapture capture;
    summarize();
    capture.stop();
    EXPECT_EQ(timing_messages(capture), std::vector<std::string>{"=== TIMING SUMMARY === (no records)"});
  });
}

TEST(Timing, GuardRecordsItsScopeAndEverySummaryCoversEverything) {
  lf_test::expect_in_fresh_process([] {
    setenv("LUMENFOLD_TIMING", "yes", 1);
    LogCapture capture;
    {
      // The guard records when this inner block closes, which puts its line ahead of photo-2. Its
      // time is a real measurement, so only the text before the number can be compared below.
      auto guard = scope("photo-1", "cull.decode");
      EXPECT_TRUE(guard.has_value());
    }
    record(global_sink(), "photo-2", "cull.decode", 10us);
    summarize();
    record(global_sink(), "photo-3", "cull.crop", 4us);
    summarize();
    capture.stop();

    const auto messages = timing_messages(capture);
    // Three record lines, two headings, one stage line in the first summary and two in the second
    // make eight.
    ASSERT_EQ(messages.size(), 8u);
    EXPECT_EQ(messages[0].rfind("TIMING,photo-1,cull.decode,", 0), 0u) << messages[0];
    EXPECT_EQ(messages[1], "TIMING,photo-2,cull.decode,10");
    EXPECT_EQ(messages[2], "=== TIMING SUMMARY ===");
    EXPECT_EQ(messages[3].rfind("cull.decode mean=", 0), 0u) << messages[3];
    EXPECT_NE(messages[3].find(" n=2"), std::string::npos) << messages[3];
    EXPECT_EQ(messages[4], "TIMING,photo-3,cull.crop,4");
    EXPECT_EQ(messages[5], "=== TIMING SUMMARY ===");
    EXPECT_EQ(messages[6], "cull.crop mean=4 median=4 p99=4 n=1");
    // Summarising does not empty the sink: the second summary repeats the cull.decode line
    // unchanged, after cull.crop in byte order.
    EXPECT_EQ(messages[7], messages[3]);
    EXPECT_EQ(global_sink().records().size(), 3u);
  });
}

}  // namespace
}  // namespace imaging::timing
