#pragma once
// The distribution of a corpus's cull scores: percentiles, mean and a
// ten-bin histogram, and the tuner's report built from them.
#include <string>
#include <string_view>
#include <vector>

namespace tools::threshold_tuner {

/// Ascending in the IEEE 754 total order (-NaN < -inf < ... < -0 < +0 < ...
/// < inf < NaN), so every input sorts the same way.
void sort_total_order(std::vector<double>& scores);

/// The score at `percent` of `sorted` (not empty): linear interpolation
/// between the neighbours of rank (n - 1) * percent / 100, as one fused
/// multiply-add. P0 is the minimum, P100 the maximum.
double percentile_sorted(const std::vector<double>& sorted, double percent);

/// The sum in ascending order divided by the count; `sorted` not empty.
double mean_sorted(const std::vector<double>& sorted);

/// The histogram lines of `sorted` (not empty): ten bins from the minimum to
/// the maximum (which falls into the last bin) with bars of up to 50 blocks,
/// or one line when all scores are (nearly) equal.
std::string histogram_text(const std::vector<double>& sorted);

struct ReportInput {
  std::string_view label;         // how the profile was resolved
  std::string_view profile_name;  // the `name` of its [profile] table
  const std::vector<double>& sorted;
  double excellent_percentile = 70.0;
  double acceptable_percentile = 40.0;
};

/// The whole report printed on standard output.
std::string report_text(const ReportInput& input);

}  // namespace tools::threshold_tuner
