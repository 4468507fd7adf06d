#include "imaging/culling/signals/scoring.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

namespace imaging::culling::signals {
namespace {

// The IEEE 754 total order as a signed integer: negative values have their
// magnitude bits flipped, so -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace

bool ranks_before(const RankedPhoto& a, const RankedPhoto& b) {
  const auto ka = total_order_key(a.score), kb = total_order_key(b.score);
  if (ka != kb) return ka > kb;
  return a.photo_id < b.photo_id;  // std::string compares as unsigned bytes
}

std::vector<RankedPhoto> rank_bucket(std::span<const ScoreEntry> entries) {
  std::vector<RankedPhoto> ranked;
  ranked.reserve(entries.size());
  for (const auto& entry : entries)
    ranked.push_back({entry.photo_id, entry.score ? static_cast<float>(*entry.score)
                                                  : -std::numeric_limits<float>::infinity()});
  std::sort(ranked.begin(), ranked.end(), ranks_before);
  return ranked;
}

}  // namespace imaging::culling::signals
