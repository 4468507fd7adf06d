#pragma once
// The ranking of one bucket's photos by score.
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace imaging::culling::signals {

struct RankedPhoto {
  std::string photo_id;
  float score = 0.0F;  // minus infinity for a photo without a score

  bool operator==(const RankedPhoto&) const = default;
};

/// True when `a` ranks before `b`: higher score first by the IEEE 754 total
/// order, then photo id ascending as bytes.
bool ranks_before(const RankedPhoto& a, const RankedPhoto& b);

/// One entry per (photo id, score) pair, a missing score as minus infinity,
/// sorted by `ranks_before`.
struct ScoreEntry {
  std::string photo_id;
  std::optional<double> score;
};
std::vector<RankedPhoto> rank_bucket(std::span<const ScoreEntry> entries);

}  // namespace imaging::culling::signals
