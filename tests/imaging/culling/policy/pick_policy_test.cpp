/*
 * Checks how a bucket of scored photos is split into kept, rejected and undecided, with and
 * without burst clusters. Reject rules and incomplete analysis take photos out first. The rest are
 * ranked by score, and excellent ones are kept up to the target, while merely acceptable ones fill
 * up to the floor. The burst-aware entry lets one photo per burst compete and picks the rule set
 * from the burst's gaze and head pose. Most tests share one bucket, so the cases differ in policy
 * numbers, rules or clusters.
 */
#include "imaging/culling/policy/pick_policy.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace imaging::culling::policy {
namespace {

using signals::AnyEyeClosed;
using signals::BurstClassifierConfig;
using signals::PickPolicy;
using signals::RuleSet;
using Ids = std::vector<std::string>;

// Sorts below any real score and fails the acceptable threshold, so a faceless photo is not kept
// even without rules.
constexpr float k_no_face = -std::numeric_limits<float>::infinity();

// A left_open of exactly 0 closes the right eye as well. Any other value leaves the right eye at
// 0.9, so photo E, with 0.10, has just one eye shut.
ScoredPhoto photo(const char* id, float score, float left_open = 0.9F, bool complete = true) {
  ScoredPhoto p;
  p.photo_id = id;
  p.score = score;
  p.eye_state = {left_open, left_open == 0.0F ? 0.0F : 0.9F, true};
  p.analysis_complete = complete;
  return p;
}

// Seven photos, in the order given to the policy.
const std::vector<ScoredPhoto> k_bucket = {
    photo("A", 0.91F), photo("B", 0.85F), photo("F", 0.80F, 0.9F, false), photo("C", 0.78F),
    photo("D", 0.60F), photo("E", 0.55F, 0.10F), photo("G", k_no_face, 0.0F),
};

// The acceptable threshold is fixed at 0.50, so the tests vary just the excellent threshold, the
// target and the floor.
PickPolicy pick_policy(double excellent, std::uint32_t target, std::uint32_t floor) {
  PickPolicy p;
  p.excellent_threshold = excellent;
  p.acceptable_threshold = 0.50;
  p.target_per_bucket = target;
  p.floor_per_bucket = floor;
  return p;
}

// Both names lead to the one rule set, whatever the bucket's signals.
const BurstClassifierConfig k_classifier{"eyes", "eyes", 0.6F, 0.3F};
// Fires when either eye is below 0.30, which hits E at 0.10 and G at 0.
const std::vector<RuleSet> k_eye_rule = {{"eyes", {AnyEyeClosed{0.30F}}}};

// bursts holds the burst number of the id at the same position. The sizes stay empty, as these
// results do not depend on them.
BurstClusters clusters(const Ids& ids, const std::vector<std::size_t>& bursts, std::size_t count) {
  return BurstClusters{ids, bursts, {}, count};
}

struct Expected {
  Ids kept, rejected, undecided;
  bool low_coverage;
};

// The lists are compared in order, so a change in ranking fails the test even if the same photos
// are chosen.
void expect(const CullDecisions& d, const Expected& e) {
  EXPECT_EQ(d.kept, e.kept);
  EXPECT_EQ(d.rejected, e.rejected);
  EXPECT_EQ(d.undecided, e.undecided);
  EXPECT_EQ(d.low_coverage, e.low_coverage);
}

// A and B fill the target of 2. C, at 0.78, is excellent but surplus, so it goes to review, as
// does F with its incomplete analysis. D, at 0.60, is not excellent and the floor of 1 is already
// met, so it is rejected.
TEST(PickPolicyExample, PlainEntryKeepsTheTargetAndLeavesExcellentSurplusForReview) {
  expect(apply_pick_policy(k_bucket, pick_policy(0.70, 2, 1), k_eye_rule, k_classifier),
         {{"A", "B"}, {"D", "E", "G"}, {"F", "C"}, false});
}

// A beats B in burst 0 and C beats D in burst 1. The losers part ways by score: B is excellent and
// goes to review, while D is rejected. C is kept here because B no longer takes the second place.
TEST(PickPolicyExample, BurstAwareEntryKeepsOneBestPhotoPerBurst) {
  const auto bursts = clusters({"A", "B", "F", "C", "D", "E", "G"}, {0, 0, 3, 1, 1, 2, 4}, 5);
  expect(apply_burst_aware_pick_policy(k_bucket, pick_policy(0.70, 2, 1), bursts, k_eye_rule, k_classifier),
         {{"A", "C"}, {"D", "E", "G"}, {"B", "F"}, false});
}

// Just A reaches 0.90. B is added to meet the floor of 2, and C is rejected although the target of
// 3 still has room.
TEST(PickPolicyExample, AcceptablePhotosTopUpToTheFloorOnly) {
  expect(apply_pick_policy(k_bucket, pick_policy(0.90, 3, 2), k_eye_rule, k_classifier),
         {{"A", "B"}, {"C", "D", "E", "G"}, {"F"}, false});
}

TEST(PickPolicyExample, WithoutRuleSetsTheFacelessPhotoIsEligibleButBelow) {
  expect(apply_pick_policy(k_bucket, pick_policy(0.70, 2, 1), {}, k_classifier),
         {{"A", "B"}, {"D", "E", "G"}, {"F", "C"}, false});
}

// No photo kept is fewer than a floor of 1, but not fewer than a floor of 0.
TEST(PickPolicy, EmptyBucketIsLowCoverageOnlyWithAFloor) {
  expect(apply_pick_policy({}, pick_policy(0.7, 2, 1), k_eye_rule, k_classifier), {{}, {}, {}, true});
  expect(apply_pick_policy({}, pick_policy(0.7, 2, 0), k_eye_rule, k_classifier), {{}, {}, {}, false});
  expect(apply_burst_aware_pick_policy({}, pick_policy(0.7, 2, 0), {}, k_eye_rule, k_classifier), {{}, {}, {}, false});
}

TEST(PickPolicy, BucketsWithNothingToKeep) {
  // Incomplete analysis everywhere: all to review.
  const std::vector<ScoredPhoto> incomplete = {photo("a", 0.9F, 0.9F, false), photo("b", 0.1F, 0.9F, false)};
  expect(apply_pick_policy(incomplete, pick_policy(0.7, 2, 1), k_eye_rule, k_classifier),
         {{}, {}, {"a", "b"}, true});
  // No face anywhere: all rejected, low coverage even without a floor.
  const std::vector<ScoredPhoto> faceless = {photo("a", k_no_face, 0.0F), photo("b", k_no_face, 0.0F)};
  expect(apply_pick_policy(faceless, pick_policy(0.7, 2, 0), {}, k_classifier), {{}, {"a", "b"}, {}, true});
}

// The input order b, a, c shows that ties are settled by id, not by position. The photo left over
// is excellent, so it goes to review.
TEST(PickPolicy, EqualScoresKeepTheSmallerIdFirst) {
  const std::vector<ScoredPhoto> tied = {photo("b", 0.8F), photo("a", 0.8F), photo("c", 0.8F)};
  expect(apply_pick_policy(tied, pick_policy(0.7, 2, 1), {}, k_classifier), {{"a", "b"}, {}, {"c"}, false});
  // Within one burst the same rule picks the best candidate.
  expect(apply_burst_aware_pick_policy(tied, pick_policy(0.7, 2, 1), clusters({"b", "a", "c"}, {0, 0, 0}, 1), {},
                                       k_classifier),
         {{"a"}, {}, {"b", "c"}, false});
}

// Comparisons with NaN are false, so the closed-eye rule does not fire. In the second half both
// eyes are shut, but the classifier names a set that is not in the list, and the photo is kept.
TEST(PickPolicy, NaNEyeValuesNeverFireAndUnknownRuleSetMeansNoRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  auto p = photo("a", 0.8F);
  p.eye_state = {nan, nan, true};
  expect(apply_pick_policy(std::vector<ScoredPhoto>{p}, pick_policy(0.7, 2, 1), k_eye_rule, k_classifier), {{"a"}, {}, {}, false});
  const BurstClassifierConfig elsewhere{"missing", "missing", 0.6F, 0.3F};
  const std::vector<ScoredPhoto> closed = {photo("a", 0.8F, 0.0F)};
  expect(apply_pick_policy(closed, pick_policy(0.7, 2, 1), k_eye_rule, elsewhere), {{"a"}, {}, {}, false});
}

TEST(PickPolicy, StudioLikeBurstsTakeTheStudioRules) {
  // The studio set rejects a turned head; the default set rejects nothing.
  const std::vector<RuleSet> sets = {{"studio", {signals::ExtremePose{signals::PoseAxis::Yaw, 30.0F}}},
                                     {"candid", {}}};
  // A burst takes the studio rules with a median gaze around 0.6 or more and a mean pose extremity
  // around 0.3 or less. Burst 1 misses on both counts, with 0.1 and 0.4.
  const BurstClassifierConfig classifier{"studio", "candid", 0.6F, 0.3F};
  auto looking = [](const char* id, float gaze, float yaw) {
    auto p = photo(id, 0.8F);
    p.signals.gaze_at_camera = gaze;
    p.signals.head_yaw_deg = yaw;
    return p;
  };
  // Burst 0 looks at the camera (median gaze 0.9, mean extremity 0.2): its
  // 36-degree turn is rejected. Burst 1 looks away: the same turn is kept.
  const std::vector<ScoredPhoto> photos = {looking("a", 0.9F, 0.0F), looking("b", 0.9F, 36.0F),
                                           looking("c", 0.1F, 36.0F)};
  expect(apply_burst_aware_pick_policy(photos, pick_policy(0.7, 3, 1), clusters({"a", "b", "c"}, {0, 0, 1}, 2), sets,
                                       classifier),
         {{"a", "c"}, {"b"}, {}, false});
}

// x has no cluster entry, so it competes with a in burst 0 and wins with 0.9. The loser is still
// excellent and goes to review.
TEST(PickPolicy, PhotoMissingFromTheClustersJoinsBurstZero) {
  const std::vector<ScoredPhoto> photos = {photo("a", 0.8F), photo("x", 0.9F)};
  expect(apply_burst_aware_pick_policy(photos, pick_policy(0.7, 2, 1), clusters({"a"}, {0}, 1), {}, k_classifier),
         {{"x"}, {}, {"a"}, false});
  // Clusters without bursts still give burst 0 its rules.
  expect(apply_burst_aware_pick_policy(photos, pick_policy(0.7, 2, 1), clusters({}, {}, 0), {}, k_classifier),
         {{"x"}, {}, {"a"}, false});
}

// Yaw is divided by 90 degrees and pitch by 45, and the result is capped at 1 for each photo. So a
// yaw of 45 gives 0.5 and a pitch of -90 gives 2, cut to 1.
TEST(BurstSignals, MedianGazeAndMeanPoseExtremity) {
  auto with = [](const char* id, float gaze, float yaw, float pitch, float roll) {
    auto p = photo(id, 0.5F);
    p.signals = {0.0F, gaze, yaw, pitch, roll, 0.0F};
    return p;
  };
  const std::vector<ScoredPhoto> photos = {with("a", 0.2F, 45.0F, 0.0F, 0.0F), with("b", 0.6F, 0.0F, -90.0F, 0.0F),
                                           with("c", 0.4F, 0.0F, 0.0F, std::nanf(""))};
  const auto index = index_by_photo_id(photos);
  // Extremities 0.5, 1 (capped from 2) and 0 (the NaN term passed over).
  const Ids odd = {"a", "b", "c"};
  EXPECT_EQ(burst_signals_for(odd, index), std::make_pair(0.4F, 0.5F));
  // An unknown id counts as gaze 0 and extremity 0; an even count averages.
  const Ids even = {"a", "b", "c", "zz"};
  // The sorted gazes are 0, 0.2, 0.4 and 0.6, whose middle pair averages 0.3. The extremities add
  // up to 1.5, and over four ids that is 0.375.
  EXPECT_EQ(burst_signals_for(even, index), std::make_pair(0.3F, 0.375F));
  // An empty burst gives zeros instead of dividing by a count of 0.
  EXPECT_EQ(burst_signals_for(Ids{}, index), std::make_pair(0.0F, 0.0F));
}

}  // namespace
}  // namespace imaging::culling::policy
