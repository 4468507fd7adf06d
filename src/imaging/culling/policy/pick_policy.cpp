/*
 * Sorts the photos of one bucket into kept, undecided and rejected. Hard-reject rules, chosen from
 * the gaze and head pose of a group of photos, first decide which photos are eligible. The plain
 * policy takes the bucket as one group and lets every eligible photo compete; the burst-aware one
 * chooses rules per burst and sends only the best eligible photo of each. Both end in
 * finish_decisions, which fills the kept list from the candidates and then places the remaining
 * photos. The eligibility list points into the caller's span, so the photos must stay where they
 * are until that returns.
 */
#include "imaging/culling/policy/pick_policy.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <set>

#include "logging/log.hpp"

namespace imaging::culling::policy {
namespace {

using signals::HardRejectRule;
using signals::RuleSet;

// Like a maximum that ignores a NaN operand: the other one wins.
float max_skipping_nan(float a, float b) {
  // Two NaN operands still give NaN, which the cap in head_pose_extremity then turns into 1.
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a > b ? a : b;
}
float min_skipping_nan(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return a < b ? a : b;
}

// IEEE 754 total order keys: -NaN < -inf < ... < -0 < +0 < ... < +inf < +NaN.
std::int32_t total_order_key(float value) {
  // Negative floats grow in bit pattern as they fall in value, so flipping all bits but the sign
  // puts them in rising order. -0 becomes -1, just below the 0 of +0.
  const auto bits = std::bit_cast<std::int32_t>(value);
  return bits < 0 ? bits ^ INT32_MAX : bits;
}
std::int64_t total_order_key(double value) {
  const auto bits = std::bit_cast<std::int64_t>(value);
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

// The worst of the three angles, each scaled to its own limit and capped at 1. Yaw 45, pitch 9 and
// roll -36 give 0.5, 0.2 and 0.8, so the result is 0.8.
float head_pose_extremity(const signals::FaceSignals& s) {
  const float yaw = std::fabs(s.head_yaw_deg) / 90.0F;
  const float pitch = std::fabs(s.head_pitch_deg) / 45.0F;
  const float roll = std::fabs(s.head_roll_deg) / 45.0F;
  return min_skipping_nan(max_skipping_nan(max_skipping_nan(yaw, pitch), roll), 1.0F);
}

// Lives at namespace scope so that rules_for can return a reference to it when no rules apply.
const std::vector<HardRejectRule> k_no_rules;

// The rules of a group of photos: the studio set when the group looks posed,
// else the default set; a name no rule set carries means no rules.
const std::vector<HardRejectRule>& rules_for(std::span<const std::string> ids, const PhotoIndex& index,
                                             std::span<const RuleSet> rule_sets,
                                             const signals::BurstClassifierConfig& classifier) {
  if (rule_sets.empty()) return k_no_rules;
  const auto [median_gaze, mean_pose] = burst_signals_for(ids, index);
  // A gaze exactly at its limit counts as studio, a pose exactly at its limit does not. A NaN on
  // either side makes the test false and selects the default set.
  const bool studio = classifier.studio_min_median_gaze <= median_gaze && mean_pose < classifier.studio_max_mean_head_pose;
  const auto& wanted = studio ? classifier.studio_rule_set : classifier.default_rule_set;
  // The first set with the name wins. The returned reference points into rule_sets, which must
  // outlive its use.
  for (const auto& set : rule_sets)
    if (set.name == wanted) return set.hard_rejects;
  return k_no_rules;
}

// Strict comparisons: a NaN signal never fires a rule.
bool fires(const HardRejectRule& rule, const ScoredPhoto& photo) {
  const auto& s = photo.signals;
  const auto& eyes = photo.eye_state;
  if (const auto* r = std::get_if<signals::AllEyesClosedNoSmile>(&rule)) {
    // Added as doubles and rounded to float once, so the sum loses nothing on the way. One open
    // eye can lift the mean over the threshold, unlike in the AnyEyeClosed rule below.
    const auto mean = static_cast<float>((static_cast<double>(eyes.left_open) + eyes.right_open) * 0.5);
    return mean < r->eye_threshold && s.smile_score < r->smile_threshold;
  }
  if (const auto* r = std::get_if<signals::ExtremePose>(&rule)) {
    using signals::PoseAxis;
    const float angle = r->axis == PoseAxis::Yaw     ? s.head_yaw_deg
                        : r->axis == PoseAxis::Pitch ? s.head_pitch_deg
                                                     : s.head_roll_deg;
    // The sign is dropped, so a limit of 30 degrees fires at -40 as well as at 40, but not at
    // exactly 30.
    return std::fabs(angle) > r->degrees;
  }
  if (const auto* r = std::get_if<signals::AnyEyeClosed>(&rule))
    return eyes.left_open < r->threshold || eyes.right_open < r->threshold;
  // A rule kind without a branch above never fires, so a new kind needs one here.
  return false;
}

PhotoEligibility eligibility_under(const std::vector<HardRejectRule>& rules, const ScoredPhoto& photo) {
  // Tested before the rules, so a photo whose analysis is unfinished goes to review and is never
  // rejected on its signals.
  if (!photo.analysis_complete) return PhotoEligibility::NeedsReview;
  for (const auto& rule : rules)
    if (fires(rule, photo)) return PhotoEligibility::HardRejected;
  return PhotoEligibility::Eligible;
}

RankedCandidate candidate(const ScoredPhoto& photo, const signals::PickPolicy& policy) {
  const double score = photo.score;
  // Both thresholds are inclusive and the higher tier is tried first. A NaN score fails both tests
  // and lands in Below.
  const Tier tier = score >= policy.excellent_threshold    ? Tier::Excellent
                    : score >= policy.acceptable_threshold ? Tier::Acceptable
                                                           : Tier::Below;
  return {photo.photo_id, score, tier};
}

CullDecisions empty_bucket(const signals::PickPolicy& policy) {
  // With nothing kept, coverage is low unless the floor is 0, the same answer finish_decisions
  // would give.
  return CullDecisions{{}, {}, {}, policy.floor_per_bucket != 0};
}

std::vector<RankedCandidate> build_kept(const std::vector<RankedCandidate>& candidates, Tier tier) {
  std::vector<RankedCandidate> chosen;
  for (const auto& c : candidates)
    if (c.tier == tier) chosen.push_back(c);
  // Best score first, with equal scores ordered by id so the result does not depend on input
  // order. The integer keys give the strict order that sorting requires for any float value, NaN
  // included.
  std::stable_sort(chosen.begin(), chosen.end(), [](const RankedCandidate& a, const RankedCandidate& b) {
    const auto ka = total_order_key(a.score), kb = total_order_key(b.score);
    if (ka != kb) return ka > kb;
    return a.photo_id < b.photo_id;
  });
  return chosen;
}

std::vector<std::string> burst_member_ids(const BurstClusters& clusters, std::size_t burst) {
  std::vector<std::string> ids;
  const auto n = std::min(clusters.photo_ids.size(), clusters.burst_index.size());
  for (std::size_t i = 0; i < n; ++i)
    if (clusters.burst_index[i] == burst) ids.push_back(clusters.photo_ids[i]);
  return ids;
}

std::size_t burst_of(const BurstClusters& clusters, const std::string& photo_id) {
  const auto found = std::find(clusters.photo_ids.begin(), clusters.photo_ids.end(), photo_id);
  const auto at = static_cast<std::size_t>(found - clusters.photo_ids.begin());
  // An id that is absent, or that has no matching burst entry because the two lists differ in
  // length, is logged and counted in burst 0.
  if (found == clusters.photo_ids.end() || at >= clusters.burst_index.size()) {
    LF_WARN("imaging::pick_policy", "photo_id '" + photo_id + "' not found in BurstClusters; treating as burst 0");
    return 0;
  }
  return clusters.burst_index[at];
}

}  // namespace

PhotoIndex index_by_photo_id(std::span<const ScoredPhoto> photos) {
  PhotoIndex index;
  // When an id occurs twice, the later photo replaces the earlier one in the index.
  for (const auto& photo : photos) index.insert_or_assign(photo.photo_id, photo);
  return index;
}

std::pair<float, float> burst_signals_for(std::span<const std::string> photo_ids, const PhotoIndex& index) {
  if (photo_ids.empty()) return {0.0F, 0.0F};
  std::vector<float> gazes;
  // Negative zero is the neutral start of a float sum, as adding it changes neither +0 nor -0.
  float pose_sum = -0.0F;
  for (const auto& id : photo_ids) {
    const auto found = index.find(id);
    const bool known = found != index.end();
    // An id missing from the index counts as 0 instead of being skipped, so it pulls both figures
    // down: gazes 0.9 and 0.8 with one unknown id sort to 0, 0.8, 0.9, with median 0.8.
    gazes.push_back(known ? found->second.signals.gaze_at_camera : 0.0F);
    pose_sum += known ? head_pose_extremity(found->second.signals) : 0.0F;
  }
  std::sort(gazes.begin(), gazes.end(),
            [](float a, float b) { return total_order_key(a) < total_order_key(b); });
  const auto n = gazes.size();
  // An even count averages the middle two: 0.2, 0.4, 0.6, 0.9 gives 0.5.
  const float median = n % 2 == 1 ? gazes[n / 2]
                                  : static_cast<float>((static_cast<double>(gazes[n / 2 - 1]) + gazes[n / 2]) / 2.0);
  return {median, pose_sum / static_cast<float>(n)};
}

CullDecisions apply_pick_policy(std::span<const ScoredPhoto> photos, const signals::PickPolicy& policy,
                                std::span<const RuleSet> rule_sets, const signals::BurstClassifierConfig& classifier) {
  if (photos.empty()) return empty_bucket(policy);
  const auto index = index_by_photo_id(photos);
  std::vector<std::string> ids;
  for (const auto& photo : photos) ids.push_back(photo.photo_id);
  const auto& rules = rules_for(ids, index, rule_sets, classifier);

  EligibilityList eligibility;
  std::vector<RankedCandidate> candidates;
  for (const auto& photo : photos) {
    const auto standing = eligibility_under(rules, photo);
    eligibility.emplace_back(&photo, standing);
    if (standing == PhotoEligibility::Eligible) candidates.push_back(candidate(photo, policy));
  }
  return finish_decisions(std::move(candidates), eligibility, policy);
}

CullDecisions apply_burst_aware_pick_policy(std::span<const ScoredPhoto> photos, const signals::PickPolicy& policy,
                                            const BurstClusters& clusters, std::span<const RuleSet> rule_sets,
                                            const signals::BurstClassifierConfig& classifier) {
  if (photos.empty()) return empty_bucket(policy);
  const auto index = index_by_photo_id(photos);
  // Burst 0 always gets rules, even from clusters without bursts.
  std::vector<const std::vector<HardRejectRule>*> burst_rules;
  // The rules are chosen once per burst, before the loop over photos. The stored pointers lead
  // into rule_sets or to k_no_rules, so they stay valid throughout.
  for (std::size_t b = 0; b < std::max<std::size_t>(clusters.num_bursts, 1); ++b)
    burst_rules.push_back(&rules_for(burst_member_ids(clusters, b), index, rule_sets, classifier));

  EligibilityList eligibility;
  std::map<std::size_t, RankedCandidate> best;
  for (const auto& photo : photos) {
    const auto burst = burst_of(clusters, photo.photo_id);
    PhotoEligibility standing;
    // A burst index beyond num_bursts has no rules prepared, so only the completeness of the
    // analysis decides.
    if (burst >= burst_rules.size()) {
      standing = photo.analysis_complete ? PhotoEligibility::Eligible : PhotoEligibility::NeedsReview;
    } else {
      standing = eligibility_under(*burst_rules[burst], photo);
    }
    eligibility.emplace_back(&photo, standing);
    if (standing != PhotoEligibility::Eligible) continue;
    // Only eligible photos get this far, so a rejected photo can't take its burst's place from a
    // weaker eligible one. At equal scores the smaller id wins: "a1" replaces "a2".
    auto challenger = candidate(photo, policy);
    const auto current = best.find(burst);
    if (current == best.end()) {
      best.emplace(burst, std::move(challenger));
    } else if (challenger.score > current->second.score ||
               (challenger.score == current->second.score && challenger.photo_id < current->second.photo_id)) {
      current->second = std::move(challenger);
    }
  }
  std::vector<RankedCandidate> candidates;
  for (auto& [burst, c] : best) candidates.push_back(std::move(c));
  return finish_decisions(std::move(candidates), eligibility, policy);
}

// Excellent candidates fill the bucket up to the target; acceptable ones only make up a shortfall
// against the floor. With target 5, floor 3, two excellent and four acceptable, both excellent and
// the best acceptable are kept. Candidates in Below are never kept.
CullDecisions finish_decisions(std::vector<RankedCandidate> candidates, const EligibilityList& eligibility,
                               const signals::PickPolicy& policy) {
  const auto excellent = build_kept(candidates, Tier::Excellent);
  const auto acceptable = build_kept(candidates, Tier::Acceptable);
  CullDecisions decisions;
  for (std::size_t i = 0; i < excellent.size() && i < policy.target_per_bucket; ++i)
    decisions.kept.push_back(excellent[i].photo_id);
  // The top-up stops at the floor, not the target.
  for (std::size_t i = 0; i < acceptable.size() && decisions.kept.size() < policy.floor_per_bucket; ++i)
    decisions.kept.push_back(acceptable[i].photo_id);

  const std::set<std::string> kept(decisions.kept.begin(), decisions.kept.end());
  // Walks the eligibility list, not the candidates, so photos that lost within their burst are
  // placed too, and the undecided and rejected lists follow the input order.
  for (const auto& [photo, standing] : eligibility) {
    switch (standing) {
      case PhotoEligibility::NeedsReview: decisions.undecided.push_back(photo->photo_id); break;
      case PhotoEligibility::HardRejected: decisions.rejected.push_back(photo->photo_id); break;
      case PhotoEligibility::Eligible:
        if (kept.contains(photo->photo_id)) break;
        // An unkept photo good enough to keep is left for review, never rejected.
        if (static_cast<double>(photo->score) >= policy.excellent_threshold) {
          decisions.undecided.push_back(photo->photo_id);
        } else {
          decisions.rejected.push_back(photo->photo_id);
        }
        break;
    }
  }
  // The second test matters when the floor is 0: nothing can fall short of it, yet a bucket whose
  // photos were all rejected is still marked.
  decisions.low_coverage = decisions.kept.size() < policy.floor_per_bucket ||
                           (!eligibility.empty() && decisions.kept.empty() && decisions.undecided.empty());
  return decisions;
}

}  // namespace imaging::culling::policy
