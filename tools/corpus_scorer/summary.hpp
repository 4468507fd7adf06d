#pragma once
// The scorer's summary of two profiles' verdicts: what flipped between
// them, how precise each one's keepers are, how many hand-flagged keepers
// each finds, and the keepers per kid.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/corpus_scorer/photo_results.hpp"

namespace tools::corpus_scorer {

struct SummaryInput {
  std::string_view label_a;
  std::string_view label_b;
  const std::vector<PhotoResult>& a;
  const std::vector<PhotoResult>& b;
  std::string_view output_path;  // as shown in the last line
  std::size_t rows_written = 0;
};

/// The whole summary text, every line ending in a line feed.
std::string summary_text(const SummaryInput& input);

}  // namespace tools::corpus_scorer
