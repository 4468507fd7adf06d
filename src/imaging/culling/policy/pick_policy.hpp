#pragma once
// Decides, for the photos of one student bucket, which to keep, which to
// reject and which to leave for the photographer's review. Pure: the same
// inputs always give the same decisions.
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/policy/burst_clusters.hpp"
#include "imaging/culling/signals/face_signals.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::policy {

/// One photo of a bucket as the policy sees it.
struct ScoredPhoto {
  std::string photo_id;
  float score = 0.0F;
  signals::FaceSignals signals;
  ml::EyeState eye_state;
  bool analysis_complete = true;  // false: some face lacked landmarks or an eye state
};

enum class Tier : std::uint8_t { Excellent, Acceptable, Below };
enum class PhotoEligibility : std::uint8_t { NeedsReview, HardRejected, Eligible };

struct RankedCandidate {
  std::string photo_id;
  double score = 0.0;
  Tier tier = Tier::Below;
};

using EligibilityList = std::vector<std::pair<const ScoredPhoto*, PhotoEligibility>>;

/// Every photo of the bucket is in exactly one of the three lists.
struct CullDecisions {
  std::vector<std::string> kept;  // excellent picks, then acceptable top-ups
  std::vector<std::string> rejected;
  std::vector<std::string> undecided;
  bool low_coverage = false;
};

using PhotoIndex = std::map<std::string, ScoredPhoto>;

/// A later photo with the same id replaces an earlier one.
PhotoIndex index_by_photo_id(std::span<const ScoredPhoto> photos);

/// (median gaze, mean head-pose extremity) of the photos named; an id
/// missing from the index counts as 0.0 for both.
std::pair<float, float> burst_signals_for(std::span<const std::string> photo_ids, const PhotoIndex& index);

/// The policy for a bucket that was not clustered into bursts.
CullDecisions apply_pick_policy(std::span<const ScoredPhoto> photos, const signals::PickPolicy& policy,
                                std::span<const signals::RuleSet> rule_sets,
                                const signals::BurstClassifierConfig& classifier);

/// The policy for a clustered bucket: at most one photo per burst competes
/// for a keeper slot.
CullDecisions apply_burst_aware_pick_policy(std::span<const ScoredPhoto> photos, const signals::PickPolicy& policy,
                                            const BurstClusters& clusters,
                                            std::span<const signals::RuleSet> rule_sets,
                                            const signals::BurstClassifierConfig& classifier);

/// Keepers from the candidates, then the verdict of every other photo.
CullDecisions finish_decisions(std::vector<RankedCandidate> candidates, const EligibilityList& eligibility,
                               const signals::PickPolicy& policy);

}  // namespace imaging::culling::policy
