/*
 * Supplies the optional steps between ranking and the pick policy, each driven by the scoring
 * profile. The re-rank step acts as a gate that checks its preconditions in turn and hands the
 * ranking back in the same order. Burst clustering yields clusters or nothing, and that result
 * decides both which policy the bucket uses and whether there are burst indices to write.
 */
#include "imaging/culling/bucket_steps.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "imaging/culling/ml/tier_detection.hpp"
#include "imaging/culling/policy/burst_clustering.hpp"
#include "logging/log.hpp"

namespace imaging::culling {
namespace {

constexpr const char* k_target = "imaging::culling";

std::string size_list(const std::vector<std::size_t>& sizes) {
  std::string text = "[";
  for (std::size_t i = 0; i < sizes.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(sizes[i]);
  return text + "]";
}

// The match is exact and case-sensitive, so "Studio" is unknown.
bool known_prompt_template(std::string_view name) { return name == "lifestyle" || name == "studio"; }

}  // namespace

base::Result<std::vector<signals::RankedPhoto>, errors::ImagingError> vlm_rerank_step(
    std::vector<signals::RankedPhoto> ranked, std::span<const cache::manifest::PhotoRow> /*rows*/,
    const models::LoadedVlmRanker* vlm, const signals::ScoringProfile& profile,
    const lib::AppState::CancelFlag& /*cancel*/) {
  // The order of these checks matters: the prompt template is looked at last, so a profile with an
  // unknown template passes on a lower tier or without a loaded model and fails only where a
  // re-ranker is present.
  if (!profile.vlm.enabled) return ranked;
  const auto tier = ml::detect_tier().tier;
  if (tier != ml::HardwareTier::Premium) {
    LF_INFO(k_target, "VLM enabled in profile but hardware tier is " + std::string(ml::tier_text(tier)) +
                          " (requires Premium); skipping");
    return ranked;
  }
  if (vlm == nullptr) {
    LF_INFO(k_target, "VLM enabled in profile but no model loaded (VLM_MODEL_PATH unset); skipping");
    return ranked;
  }
  // A loaded re-ranker would get the best candidates with this template; the
  // re-ranker of this build carries no model to run, so the order stays.
  if (!known_prompt_template(profile.vlm.prompt_template))
    return base::fail(errors::ImagingError(errors::ScoringProfileError{
        errors::ScoringProfileErrorKind::Parse,
        "unknown VLM prompt template: " + base::debug_quote(profile.vlm.prompt_template) +
            ". Valid values: \"lifestyle\", \"studio\""}));
  return ranked;
}

std::optional<policy::BurstClusters> burst_step(std::span<const cache::manifest::PhotoRow> rows,
                                                std::span<const std::optional<media::Image>> previews,
                                                const signals::ScoringProfile& profile) {
  const auto& pick = profile.pick_policy;
  // No value here means "not clustered", which is different from clusters that all hold one photo:
  // it selects the plain pick policy and leaves the burst writes empty.
  if (!pick.burst_diversity_enabled) return std::nullopt;
  std::vector<std::string> ids;
  std::vector<std::optional<policy::TemporalKey>> keys;
  ids.reserve(rows.size());
  keys.reserve(rows.size());
  // Ids and keys are built in row order because the clustering call takes them alongside
  // `previews`, which has the same indexing.
  for (const auto& row : rows) {
    ids.push_back(row.id);
    keys.push_back(policy::temporal_key_of(row));
  }
  auto clusters =
      policy::cluster_bursts(ids, previews, keys, pick.burst_temporal_threshold_ms, pick.burst_hamming_threshold);
  LF_DEBUG(k_target, "burst clustering: " + std::to_string(rows.size()) + " photos → " +
                         std::to_string(clusters.num_bursts) + " bursts (sizes: " + size_list(clusters.burst_sizes) +
                         ")");
  return clusters;
}

std::vector<cache::manifest::BurstWrite> build_burst_writes(std::span<const cache::manifest::PhotoRow> rows,
                                                            const std::optional<policy::BurstClusters>& clusters) {
  std::vector<cache::manifest::BurstWrite> writes;
  if (!clusters) return writes;
  const auto count = std::min(rows.size(), clusters->burst_index.size());
  writes.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto burst = clusters->burst_index[i];
    // The bounds test comes first so that an index without a size is never used to read
    // `burst_sizes`; such a photo counts as unshared. With indices 0, 0, 1 and sizes 2, 1 the
    // writes carry 0, 0 and none.
    const bool shared = burst < clusters->burst_sizes.size() && clusters->burst_sizes[burst] >= 2;
    writes.push_back({rows[i].id, shared ? std::optional<std::int64_t>(static_cast<std::int64_t>(burst)) : std::nullopt});
  }
  return writes;
}

}  // namespace imaging::culling
