/*
 * Pins down the numbers and the text of the score statistics: percentiles, mean, sort order,
 * histogram and report. The percentile, mean and report checks pass scores already in ascending
 * order, and sorting has a test of its own. Text is compared exactly or by whole histogram lines,
 * so column widths, rounding and line feeds are part of what is checked.
 */
#include "tools/threshold_tuner/score_stats.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tools::threshold_tuner {
namespace {

// The block character takes several bytes in UTF-8, so the bar is built by repeating a string, not
// a single char.
std::string bar(int blocks) {
  std::string text;
  for (int i = 0; i < blocks; ++i) text += "\u2588";
  return text;
}

struct PercentileCase {
  std::string name;
  std::vector<double> sorted;
  double percent;
  double expected;
};

class Percentile : public testing::TestWithParam<PercentileCase> {};

TEST_P(Percentile, InterpolatesBetweenNeighbours) {
  EXPECT_DOUBLE_EQ(percentile_sorted(GetParam().sorted, GetParam().percent), GetParam().expected);
}

const std::vector<double> k_four = {0.2, 0.4, 0.6, 0.8};

// The expected values follow from the rank percent / 100 * (n - 1), with its fraction taken
// between two neighbours. P25 of four scores has rank 0.75, giving 0.2 + 0.75 * 0.2 = 0.35. P90
// has rank 2.7, giving 0.6 + 0.7 * 0.2 = 0.74. With one score the rank is 0 for any percentage.
INSTANTIATE_TEST_SUITE_P(Cases, Percentile,
                         testing::Values(PercentileCase{"MedianOfEvenCount", k_four, 50, 0.5},
                                         PercentileCase{"P25", k_four, 25, 0.35},
                                         PercentileCase{"P90", k_four, 90, 0.74},
                                         PercentileCase{"P0IsMinimum", k_four, 0, 0.2},
                                         PercentileCase{"P100IsMaximum", k_four, 100, 0.8},
                                         PercentileCase{"ExactRank", {1, 2, 3, 4, 5}, 50, 3},
                                         PercentileCase{"SingleScore", {0.42}, 90, 0.42}),
                         [](const auto& info) { return info.param.name; });

TEST(ScoreStats, MeanAddsInAscendingOrder) {
  EXPECT_DOUBLE_EQ(mean_sorted(k_four), 0.5);
  // Ascending order keeps the small values that a large first sum would swallow.
  std::vector<double> scores(1000, 1e-17);
  // 1e-17 is less than half the gap between 1.0 and the next double (about 1.1e-16), so adding it
  // to 1.0 changes nothing. Added up first, the thousand small values reach 1e-14 and do count. A
  // sum that lost them would give exactly 1 / 1001.
  scores.push_back(1.0);
  EXPECT_DOUBLE_EQ(mean_sorted(scores), (1.0 + 1000 * 1e-17) / 1001.0);
  EXPECT_NE(mean_sorted(scores), 1.0 / 1001.0);
}

TEST(ScoreStats, SortsInTotalOrder) {
  const double inf = std::numeric_limits<double>::infinity();
  std::vector<double> scores = {0.5, -0.0, inf, -inf, 0.0, -1.0};
  sort_total_order(scores);
  ASSERT_EQ(scores.size(), 6u);
  EXPECT_EQ(scores[0], -inf);
  EXPECT_EQ(scores[1], -1.0);
  // -0.0 == 0.0 is true, so a comparison cannot tell which came first. The sign bit shows that the
  // negative zero is placed before the positive one.
  EXPECT_TRUE(std::signbit(scores[2]));
  EXPECT_FALSE(std::signbit(scores[3]));
  EXPECT_EQ(scores[4], 0.5);
  EXPECT_EQ(scores[5], inf);
}

TEST(ScoreStats, HistogramPutsTheMaximumIntoTheLastBin) {
  std::vector<double> scores;
  // The scores 1 to 11 over ten bins give a width of 1. The maximum, 11, would fall just past the
  // last half-open bin, so it is counted there together with 10. That bin holds 2 and gets the
  // full 50 blocks, and the others hold 1 and get 25.
  for (int i = 1; i <= 11; ++i) scores.push_back(i);
  std::string expected;
  for (int j = 0; j < 9; ++j) {
    char line[128];
    std::snprintf(line, sizeof line, "  [%7.3f .. %7.3f)      1  ", 1.0 + j, 2.0 + j);
    expected += line + bar(25) + "\n";
  }
  expected += "  [ 10.000 ..  11.000)      2  " + bar(50) + "\n";
  EXPECT_EQ(histogram_text(scores), expected);
}

TEST(ScoreStats, HistogramLeavesEmptyBinsWithoutBarAndRoundsBarsUp) {
  // 1 of 3 in the fullest bin: 50 / 3 rounds up to 17 blocks.
  const std::vector<double> scores = {0.0, 0.95, 0.96, 1.0};
  // The range from 0 to 1 gives bins 0.1 wide. 0.95, 0.96 and the maximum share the last bin, 0.0
  // is alone in the first, and the eight between them stay empty.
  const auto text = histogram_text(scores);
  EXPECT_NE(text.find("  [  0.000 ..   0.100)      1  " + bar(17) + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  [  0.100 ..   0.200)      0  \n"), std::string::npos) << text;
  EXPECT_NE(text.find("  [  0.900 ..   1.000)      3  " + bar(50) + "\n"), std::string::npos) << text;
}

// Equal scores span no range and would give bins of zero width, so a single line stands in for
// them.
TEST(ScoreStats, EqualScoresGiveOneHistogramLine) {
  EXPECT_EQ(histogram_text({0.25, 0.25, 0.25}), "  all 3 scores \u2248 0.2500\n");
  EXPECT_EQ(histogram_text({-1.5}), "  all 1 scores \u2248 -1.5000\n");
}

TEST(ScoreStats, ReportOfOneScore) {
  const std::vector<double> sorted = {0.61234};
  // With one score each statistic is that score, shown to four decimals. The first name goes into
  // the heading and the second into the file name of the hint. The percentages label the
  // thresholds without trailing zeros, as P72.5 and P40.
  const auto text = report_text(ReportInput{"lifestyle (embedded)", "lifestyle", sorted, 72.5, 40});
  EXPECT_EQ(text,
            "\n=== Score distribution for profile 'lifestyle (embedded)' ===\n"
            "  n      : 1\n  min    : 0.6123\n  max    : 0.6123\n  mean   : 0.6123\n"
            "\nPercentiles:\n"
            "  P10  : 0.6123\n  P25  : 0.6123\n  P40  : 0.6123\n  P50  : 0.6123\n"
            "  P60  : 0.6123\n  P70  : 0.6123\n  P80  : 0.6123\n  P90  : 0.6123\n"
            "\nHistogram (10 bins):\n  all 1 scores \u2248 0.6123\n"
            "\n=== Recommended thresholds ===\nPaste into [pick_policy] in profiles/lifestyle.toml:\n\n"
            "  excellent_threshold = 0.6123   # P72.5\n"
            "  acceptable_threshold = 0.6123  # P40\n"
            "\nThen refresh the cull baselines: bash scripts/cull-baselines.sh --update (from the repo root)\n");
}

}  // namespace
}  // namespace tools::threshold_tuner
