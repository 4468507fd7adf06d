/*
 * Turns two profiles' results into the text of the summary. summary_text appends to one string
 * from top to bottom: flips between the profiles, precision and coverage of each, keepers per kid,
 * and last the CSV's path and row count. The flips need photos matched by id across both inputs,
 * while the other figures are counted from each input on its own. The inputs are only read, and
 * nothing is printed here.
 */
#include "tools/corpus_scorer/summary.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <unordered_map>
#include <utility>

namespace tools::corpus_scorer {
namespace {

using cache::manifest::CullDecision;

// Named from A's decision to B's: kept_rejected counts photos that A kept and B rejected.
struct FlipCounts {
  std::uint64_t kept_rejected = 0, kept_undecided = 0, undecided_kept = 0, undecided_rejected = 0,
                rejected_kept = 0, rejected_undecided = 0, unchanged = 0;
};

// A pair with a pending side counts as unchanged, as do equal decisions.
FlipCounts count_flips(const std::vector<PhotoResult>& a, const std::vector<PhotoResult>& b) {
  std::unordered_map<std::string_view, CullDecision> b_by_id;
  for (const auto& result : b) b_by_id[result.photo_id] = result.decision;
  FlipCounts counts;
  for (const auto& result : a) {
    const auto found = b_by_id.find(result.photo_id);
    // A photo that B lacks is in none of the counts, so flips and unchanged together can come to
    // less than the photo total.
    if (found == b_by_id.end()) continue;
    const auto from = result.decision;
    const auto to = found->second;
    using enum CullDecision;
    if (from == Kept && to == Rejected) ++counts.kept_rejected;
    else if (from == Kept && to == Undecided) ++counts.kept_undecided;
    else if (from == Undecided && to == Kept) ++counts.undecided_kept;
    else if (from == Undecided && to == Rejected) ++counts.undecided_rejected;
    else if (from == Rejected && to == Kept) ++counts.rejected_kept;
    else if (from == Rejected && to == Undecided) ++counts.rejected_undecided;
    else ++counts.unchanged;
  }
  return counts;
}

struct KeeperCounts {
  std::uint64_t kept = 0;
  std::uint64_t hit = 0;      // kept and flagged
  std::uint64_t flagged = 0;  // flagged, whatever the decision
};

// `hit` is the numerator of both precision and coverage; `kept` and `flagged` are their
// denominators. With 4 kept, 3 of them flagged, and 6 flagged in all, precision is 75.0% and
// coverage 50.0%.
KeeperCounts keeper_counts(const std::vector<PhotoResult>& results) {
  KeeperCounts counts;
  for (const auto& result : results) {
    const bool kept = result.decision == CullDecision::Kept;
    if (kept) ++counts.kept;
    if (kept && result.keep_flag) ++counts.hit;
    if (result.keep_flag) ++counts.flagged;
  }
  return counts;
}

// `whole` must not be zero: summary_text tests for that first and prints "n/a" instead.
double percent(std::uint64_t part, std::uint64_t whole) {
  return static_cast<double>(part) / static_cast<double>(whole) * 100.0;
}

}  // namespace

std::string summary_text(const SummaryInput& input) {
  std::string text;
  // Appends to `text` itself, so the formatted pieces and the plain `+=` lines below land in call
  // order.
  auto out = std::back_inserter(text);
  fmt::format_to(out, "\n=== corpus_scorer summary ===\nprofile A: {}\nprofile B: {}\n\nphotos: {}\n", input.label_a,
                 input.label_b, input.a.size());

  const auto flips = count_flips(input.a, input.b);
  fmt::format_to(out, "  flipped K\u2192R:  {:>4}    (kept by A, rejected by B)\n", flips.kept_rejected);
  fmt::format_to(out, "  flipped K\u2192U:  {:>4}    (kept by A, undecided by B)\n", flips.kept_undecided);
  fmt::format_to(out, "  flipped U\u2192K:  {:>4}\n", flips.undecided_kept);
  fmt::format_to(out, "  flipped U\u2192R:  {:>4}\n", flips.undecided_rejected);
  fmt::format_to(out, "  flipped R\u2192K:  {:>4}    (rejected by A, kept by B)\n", flips.rejected_kept);
  fmt::format_to(out, "  flipped R\u2192U:  {:>4}\n", flips.rejected_undecided);
  fmt::format_to(out, "  unchanged:    {:>4}\n", flips.unchanged);
  // Leaves out `unchanged`, so it is the number of photos whose decision moved between kept,
  // undecided and rejected.
  fmt::format_to(out, "  total flipped:{:>4}\n",
                 flips.kept_rejected + flips.kept_undecided + flips.undecided_kept + flips.undecided_rejected +
                     flips.rejected_kept + flips.rejected_undecided);

  const std::pair<char, KeeperCounts> profiles[] = {{'A', keeper_counts(input.a)}, {'B', keeper_counts(input.b)}};
  text += "\nprecision (Kept \u2229 keep_flag=1 / Kept):\n";
  for (const auto& [letter, counts] : profiles) {
    if (counts.kept == 0)
      fmt::format_to(out, "  profile {}: n/a (no kept photos)\n", letter);
    else
      fmt::format_to(out, "  profile {}: {:.1f}% ({}/{})\n", letter, percent(counts.hit, counts.kept), counts.hit,
                     counts.kept);
  }
  text += "\ncoverage (Kept \u2229 keep_flag=1 / total keep_flag=1):\n";
  for (const auto& [letter, counts] : profiles) {
    if (counts.flagged == 0)
      fmt::format_to(out, "  profile {}: n/a (no flagged photos)\n", letter);
    else
      fmt::format_to(out, "  profile {}: {:.1f}% ({}/{})\n", letter, percent(counts.hit, counts.flagged), counts.hit,
                     counts.flagged);
  }

  // std::map orders the kid ids as bytes.
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> keepers;
  // A kid not yet in the map starts at 0 and 0, so one kept only by B shows 0 for A, and a kid
  // with no kept photo under either profile gets no line.
  for (const auto& result : input.a)
    if (result.decision == CullDecision::Kept) ++keepers[result.kid_id].first;
  for (const auto& result : input.b)
    if (result.decision == CullDecision::Kept) ++keepers[result.kid_id].second;
  text += "\nper-kid keeper counts (kid_id: A \u2192 B):\n";
  for (const auto& [kid, counts] : keepers) fmt::format_to(out, "  {}: {} \u2192 {}\n", kid, counts.first, counts.second);

  fmt::format_to(out, "\nCSV written to: {} ({} rows)\n", input.output_path, input.rows_written);
  return text;
}

}  // namespace tools::corpus_scorer
