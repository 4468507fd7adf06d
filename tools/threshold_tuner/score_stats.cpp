/*
 * Turns a list of scores into the text of the tuner's report. The caller sorts the list once with
 * sort_total_order; the other functions take it as sorted and not empty, and check neither.
 * report_text joins the parts: the mean, a fixed percentile table, the histogram and the two
 * thresholds. Table and thresholds both come from percentile_sorted, so they agree for the same
 * percentile. Nothing is kept between calls.
 */
#include "tools/threshold_tuner/score_stats.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "tools/common/numbers.hpp"

namespace tools::threshold_tuner {
namespace {

// The bits of a double as a signed key whose integer order is the total
// order: negative values have their magnitude bits flipped.
std::int64_t total_order_key(double value) {
  auto bits = std::bit_cast<std::int64_t>(value);
  // The arithmetic shift gives all ones for a negative value, and the unsigned shift by one then
  // clears the top bit, so the sign survives the flip. -0.0 becomes -1, just below the 0 of +0.0;
  // positive values stay unchanged.
  bits ^= static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
  return bits;
}

// The report prints these as whole numbers, so a fraction would be lost from the row's label.
constexpr std::array<double, 8> k_table_percentiles = {10, 25, 40, 50, 60, 70, 80, 90};
// The report's histogram heading spells out this number separately.
constexpr std::size_t k_bins = 10;
constexpr std::uint64_t k_bar_width = 50;

// The peak must be at least 1. With a peak of 200, a count of 1 gives (50 + 199) / 200 = 1 block,
// 200 gives 50 and 0 gives none.
std::string bar(std::uint64_t count, std::uint64_t peak) {
  // Rounded up, so any non-empty bin shows at least one block.
  const std::uint64_t blocks = (count * k_bar_width + peak - 1) / peak;
  std::string text;
  for (std::uint64_t i = 0; i < blocks; ++i) text += "\u2588";
  return text;
}

}  // namespace

void sort_total_order(std::vector<double>& scores) {
  // A plain < is no valid ordering for std::sort once a NaN is present; the integer keys are.
  std::sort(scores.begin(), scores.end(),
            [](double a, double b) { return total_order_key(a) < total_order_key(b); });
}

double percentile_sorted(const std::vector<double>& sorted, double percent) {
  if (sorted.size() == 1) return sorted.front();
  // For five scores, P40 has rank 4 * 0.4 = 1.6: the second score plus 0.6 of the step to the
  // third. A percent within 0 to 100 keeps both indexes in range.
  const double rank = static_cast<double>(sorted.size() - 1) * (percent / 100.0);
  const double lo = std::floor(rank);
  const double hi = std::ceil(rank);
  const auto lo_index = static_cast<std::size_t>(lo);
  const auto hi_index = static_cast<std::size_t>(hi);
  // A whole rank needs no interpolation, and returning here avoids inf - inf, which would turn an
  // infinite score into NaN.
  if (lo_index == hi_index) return sorted[lo_index];
  return std::fma(rank - lo, sorted[hi_index] - sorted[lo_index], sorted[lo_index]);
}

double mean_sorted(const std::vector<double>& sorted) {
  double sum = 0.0;
  for (const double score : sorted) sum += score;
  return sum / static_cast<double>(sorted.size());
}

std::string histogram_text(const std::vector<double>& sorted) {
  const double min = sorted.front();
  const double max = sorted.back();
  const double range = max - min;
  // Equal scores would make the width 0 and the quotient below 0 / 0.
  if (range <= std::numeric_limits<double>::epsilon())
    return fmt::format("  all {} scores \u2248 {:.4f}\n", sorted.size(), min);
  const double width = range / static_cast<double>(k_bins);
  std::array<std::uint64_t, k_bins> counts{};
  for (const double score : sorted) {
    const double quotient = std::floor((score - min) / width);
    // Negative or undefined quotients count as the first bin, anything past
    // the last (the maximum's quotient is 10) as the last.
    std::size_t bin = 0;
    // The limit is tested before the cast, since converting a double too large for size_t is
    // undefined. With scores from 0 to 1, 0.25 has quotient 2 and lands in the third bin.
    if (quotient > 0) bin = quotient >= static_cast<double>(k_bins - 1) ? k_bins - 1 : static_cast<std::size_t>(quotient);
    ++counts[bin];
  }
  std::uint64_t peak = *std::max_element(counts.begin(), counts.end());
  if (peak == 0) peak = 1;
  std::string text;
  for (std::size_t j = 0; j < k_bins; ++j) {
    // Each edge is computed from the minimum, so rounding errors don't add up from bin to bin.
    const double lower = std::fma(static_cast<double>(j), width, min);
    const double upper = lower + width;
    fmt::format_to(std::back_inserter(text), "  [{:>7.3f} .. {:>7.3f})  {:>5}  {}\n", lower, upper, counts[j],
                   bar(counts[j], peak));
  }
  return text;
}

std::string report_text(const ReportInput& input) {
  const auto& sorted = input.sorted;
  std::string text;
  // The iterator appends to text itself, so writes through it and direct += calls mix freely and
  // keep their order.
  auto out = std::back_inserter(text);
  fmt::format_to(out,
                 "\n=== Score distribution for profile '{}' ===\n  n      : {}\n  min    : {:.4f}\n  max    : {:.4f}\n"
                 "  mean   : {:.4f}\n",
                 input.label, sorted.size(), sorted.front(), sorted.back(), mean_sorted(sorted));
  text += "\nPercentiles:\n";
  for (const double p : k_table_percentiles)
    fmt::format_to(out, "  P{:<3} : {:.4f}\n", static_cast<int>(p), percentile_sorted(sorted, p));
  text += "\nHistogram (10 bins):\n";
  text += histogram_text(sorted);
  fmt::format_to(out, "\n=== Recommended thresholds ===\nPaste into [pick_policy] in profiles/{}.toml:\n\n",
                 input.profile_name);
  fmt::format_to(out, "  excellent_threshold = {:.4f}   # P{}\n", percentile_sorted(sorted, input.excellent_percentile),
                 common::shortest(input.excellent_percentile));
  fmt::format_to(out, "  acceptable_threshold = {:.4f}  # P{}\n",
                 percentile_sorted(sorted, input.acceptable_percentile), common::shortest(input.acceptable_percentile));
  text += "\nThen refresh the cull baselines: bash scripts/cull-baselines.sh --update (from the repo root)\n";
  return text;
}

}  // namespace tools::threshold_tuner
