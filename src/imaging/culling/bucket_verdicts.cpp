// The verdict side of a bucket: the one-keeper-per-burst check and the
// bucket's transaction.
#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "base/utf8.hpp"
#include "imaging/culling/bucket.hpp"
#include "imaging/culling/verdict_store.hpp"
#include "logging/log.hpp"

namespace imaging::culling {
namespace {

constexpr const char* k_target = "imaging::culling";

using cache::manifest::CullDecision;

// A list of texts in debug form: ["a", "b"].
template <class Texts>
std::string debug_list(const Texts& texts) {
  std::string out = "[";
  bool first = true;
  for (const auto& text : texts) {
    out += (first ? "" : ", ") + base::debug_quote(text);
    first = false;
  }
  return out + "]";
}

}  // namespace

// Joins two lists by photo id: the burst writes say which burst a photo belongs to, the decisions
// say which photos were kept. A kept photo without a burst index cannot break the rule and is
// passed over.
void assert_one_keeper_per_burst(const policy::CullDecisions& decisions,
                                 std::span<const cache::manifest::BurstWrite> burst_writes) {
  // The keys are views into the ids of `burst_writes`, so that span must outlive the map.
  std::unordered_map<std::string_view, std::int64_t> burst_of;
  for (const auto& write : burst_writes)
    if (write.burst_index) burst_of.insert_or_assign(write.photo_id, *write.burst_index);
  if (burst_of.empty()) return;

  // An ordered map, so the bursts appear in the log by ascending index.
  std::map<std::int64_t, std::vector<std::string>> keepers;
  for (const auto& id : decisions.kept)
    if (const auto found = burst_of.find(id); found != burst_of.end()) keepers[found->second].push_back(id);

  // One text per offending burst: if photos a and b are both kept in burst 4, the entry names
  // burst 4 and lists both ids. A burst with one keeper or none adds nothing.
  std::vector<std::string> violations;
  for (const auto& [burst, ids] : keepers)
    if (ids.size() >= 2) violations.push_back("burst " + std::to_string(burst) + ": " + debug_list(ids));
  if (violations.empty()) return;
  LF_ERROR(k_target, "one-keeper-per-burst invariant violated: " + std::to_string(violations.size()) +
                         " burst(s) have multiple keepers — " + debug_list(violations));
}

std::vector<cache::manifest::CullVerdictRow> verdict_rows(std::span<const PhotoPipelineResult> results,
                                                          const policy::CullDecisions& decisions) {
  // Both sets hold views into the strings of `decisions`, which must stay unchanged until the rows
  // are built.
  const std::set<std::string_view> kept(decisions.kept.begin(), decisions.kept.end());
  const std::set<std::string_view> rejected(decisions.rejected.begin(), decisions.rejected.end());
  std::vector<cache::manifest::CullVerdictRow> rows;
  rows.reserve(results.size());
  for (const auto& result : results) {
    cache::manifest::CullVerdictRow row;
    row.photo_id = result.photo_id;
    row.cull_score = result.score;
    row.face_signals_json = result.face_signals_json;
    // Kept is tested first, so an id found in both lists is stored as kept.
    if (kept.contains(result.photo_id)) {
      row.cull_decision = CullDecision::Kept;
      row.xmp_rating = 5;
    } else if (rejected.contains(result.photo_id)) {
      row.cull_decision = CullDecision::Rejected;
      row.xmp_rating = -1;
    } else {
      // Photos named in neither list end here, and the rating stays unset. Score and signals are
      // still stored, so the reviewer's row keeps what the analysis found.
      row.cull_decision = CullDecision::Undecided;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<VerdictCounts, errors::ImagingError> write_verdicts(std::span<const PhotoPipelineResult> results,
                                                                 const policy::CullDecisions& decisions,
                                                                 std::span<const cache::manifest::BurstWrite> burst_writes,
                                                                 const cache::manifest::Manifest& manifest) {
  const auto rows = verdict_rows(results, decisions);
  // Without a burst of two or more, the photos keep the burst index an
  // earlier run gave them.
  const bool any_burst = std::any_of(burst_writes.begin(), burst_writes.end(),
                                     [](const auto& write) { return write.burst_index.has_value(); });
  // An empty list tells the store to leave burst indices alone. As soon as one write has an index
  // the full list goes in, including the entries without one, so photos outside a burst are
  // covered by the same write.
  const std::vector<cache::manifest::BurstWrite> bursts =
      any_burst ? std::vector<cache::manifest::BurstWrite>(burst_writes.begin(), burst_writes.end())
                : std::vector<cache::manifest::BurstWrite>{};
  auto stored = store_bucket_verdicts(manifest, rows, bursts);
  // Returns before counting, so the caller never receives counts for a bucket that was not stored.
  if (!stored) return base::fail(std::move(stored).error());

  VerdictCounts counts;
  // Counted from the rows that were stored and not from `decisions`, so an id listed there without
  // a result is not counted. Five results with two kept and one rejected give 2, 1 and 2
  // undecided.
  for (const auto& row : rows) {
    switch (row.cull_decision) {
      case CullDecision::Kept: ++counts.kept; break;
      case CullDecision::Rejected: ++counts.rejected; break;
      case CullDecision::Undecided: ++counts.undecided; break;
      // `verdict_rows` does not produce this value; the case keeps the switch complete.
      case CullDecision::Pending: break;
    }
  }
  return counts;
}

}  // namespace imaging::culling
