// The checks a profile passes before a cull may use it, in a fixed order:
// the first failure is the one reported.
#include <cmath>
#include <string>
#include <utility>

#include "imaging/culling/ml/float_text.hpp"
#include "imaging/culling/signals/profile_message_text.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::signals {
namespace {

using errors::ScoringProfileError;
using errors::ScoringProfileErrorKind;
using ml::float_text;

base::Failure<ScoringProfileError> invalid(std::string message) {
  return base::fail(ScoringProfileError{ScoringProfileErrorKind::Validation, std::move(message)});
}

// NaN fails both comparisons, so it lands outside every range.
template <class F>
bool within(F value, F low, F high) {
  // Both ends belong to the range, and -0.0 passes a lower bound of 0 because it compares equal to
  // it.
  return std::isfinite(value) && value >= low && value <= high;
}

bool is_unit(float value) { return within(value, 0.0F, 1.0F); }

// Indexes count from 0 and the text ends in a space, so the field name can follow: (0, 2) gives
// "rule_sets[0].hard_rejects[2] ".
std::string rule_prefix(std::size_t i, std::size_t j) {
  return "rule_sets[" + std::to_string(i) + "].hard_rejects[" + std::to_string(j) + "] ";
}

// The range is fixed text, so this message fits only values tested with `is_unit`.
std::string unit_range(std::string what, float value) {
  return what + " = " + float_text(value) + " outside allowed range [0.0, 1.0]";
}

// The indexes serve only the message; the checks depend on the rule alone.
base::Result<void, ScoringProfileError> validate_rule(const HardRejectRule& rule, std::size_t i, std::size_t j) {
  if (const auto* r = std::get_if<AllEyesClosedNoSmile>(&rule)) {
    if (!is_unit(r->eye_threshold))
      return invalid(unit_range(rule_prefix(i, j) + "AllEyesClosedNoSmile.eye_threshold", r->eye_threshold));
    if (!is_unit(r->smile_threshold))
      return invalid(unit_range(rule_prefix(i, j) + "AllEyesClosedNoSmile.smile_threshold", r->smile_threshold));
  } else if (const auto* r = std::get_if<ExtremePose>(&rule)) {
    // Zero and -0 are refused: a rule that fires on any turn at all rejects everything.
    if (!(std::isfinite(r->degrees) && r->degrees > 0.0F && r->degrees <= 180.0F))
      return invalid(rule_prefix(i, j) + "ExtremePose.degrees = " + float_text(r->degrees) +
                     " outside allowed range (0.0, 180.0]");
  } else if (const auto* r = std::get_if<AnyEyeClosed>(&rule)) {
    if (!is_unit(r->threshold)) return invalid(unit_range(rule_prefix(i, j) + "AnyEyeClosed.threshold", r->threshold));
  }
  // Also reached by an alternative that no branch above names, so a rule type added to
  // `HardRejectRule` would pass unchecked until it gets its own branch.
  return {};
}

}  // namespace

// Order matters in two places: thresholds are tested for being finite before they are compared,
// and the classifier comes last because it needs the names collected from the rule sets.
base::Result<void, ScoringProfileError> ScoringProfile::validate() const {
  // The array order decides which weight is reported when several are out of range.
  const std::pair<const char*, double> named_weights[] = {
      {"sharpness_eye_region", weights.sharpness_eye_region},
      {"eyes_open", weights.eyes_open},
      {"smile_genuine", weights.smile_genuine},
      {"gaze_at_camera", weights.gaze_at_camera},
      {"head_pose_extreme_penalty", weights.head_pose_extreme_penalty},
      {"mouth_open_penalty", weights.mouth_open_penalty},
      {"expression_pleasant_reward", weights.expression_pleasant_reward},
      {"expression_negative_penalty", weights.expression_negative_penalty},
      {"expression_arousal_extreme_penalty", weights.expression_arousal_extreme_penalty},
  };
  double sum = 0.0;
  for (const auto& [key, value] : named_weights) {
    // Penalties are written as positive numbers too: a `mouth_open_penalty` of -0.5 is refused.
    if (!within(value, 0.0, 10.0))
      return invalid(std::string("weight ") + key + " = " + double_text(value) + " outside allowed range [0.0, 10.0]");
    sum += value;
  }
  // The exact comparison is sound because no weight is negative at this point: values cannot
  // cancel out, so the sum is 0 only when each weight is 0.
  if (sum == 0.0)
    return invalid(
        "all scoring weights are 0.0 — at least one weight must be positive, otherwise every photo scores "
        "identically and ranking degrades to alphabetical photo-id order");

  const auto& p = pick_policy;
  if (p.target_per_bucket == 0) return invalid("pick_policy.target_per_bucket must be >= 1");
  // A floor equal to the target is accepted, and so is a floor of 0. With a target of 5, a floor
  // of 6 is refused.
  if (p.floor_per_bucket > p.target_per_bucket)
    return invalid("pick_policy.floor_per_bucket = " + std::to_string(p.floor_per_bucket) +
                   " exceeds target_per_bucket = " + std::to_string(p.target_per_bucket));
  // Needed before the comparison further down: NaN compares false with everything and would slip
  // through it. There is no range beyond that, so negative thresholds are allowed.
  if (!std::isfinite(p.excellent_threshold))
    return invalid("pick_policy.excellent_threshold = " + double_text(p.excellent_threshold) + " must be finite");
  if (!std::isfinite(p.acceptable_threshold))
    return invalid("pick_policy.acceptable_threshold = " + double_text(p.acceptable_threshold) + " must be finite");
  // Equal thresholds are accepted.
  if (p.acceptable_threshold > p.excellent_threshold)
    return invalid("pick_policy.acceptable_threshold = " + double_text(p.acceptable_threshold) +
                   " exceeds excellent_threshold = " + double_text(p.excellent_threshold));
  // Two 64-bit hashes differ in at most 64 bits, so a larger limit could not change the outcome. 0
  // is allowed and stands for identical hashes.
  if (p.burst_hamming_threshold > 64)
    return invalid("pick_policy.burst_hamming_threshold = " + std::to_string(p.burst_hamming_threshold) +
                   " exceeds 64 (pHash is 64-bit)");

  const std::pair<const char*, float> cutoffs[] = {
      {"coverage.eyes_open", coverage.eyes_open}, {"coverage.smile", coverage.smile},
      {"coverage.gaze", coverage.gaze},           {"coverage.pose", coverage.pose},
      {"coverage.mouth_open", coverage.mouth_open},
  };
  for (const auto& [name, value] : cutoffs)
    if (!is_unit(value)) return invalid(unit_range(name, value));

  const auto names = validate_rule_sets(rule_sets);
  // The error is wrapped again because the two functions return different result types.
  if (!names) return base::fail(names.error());
  return validate_classifier(classifier, names.value());
}

// An empty list is no error here and gives an empty set; `validate_classifier` then fails on it,
// since no name can match.
base::Result<std::set<std::string>, ScoringProfileError> validate_rule_sets(const std::vector<RuleSet>& rule_sets) {
  std::set<std::string> names;
  for (std::size_t i = 0; i < rule_sets.size(); ++i) {
    const auto& set = rule_sets[i];
    const auto index = std::to_string(i);
    if (set.name.empty()) return invalid("rule_sets[" + index + "].name must be non-empty");
    // `insert` reports whether the name was new, so one call both checks and records it. For the
    // names a, b, a the message points at index 2, the repeat. Case counts: "Studio" and "studio"
    // are two names.
    if (!names.insert(set.name).second)
      return invalid("rule_sets[" + index + "].name = " + quoted_name(set.name) +
                     " is duplicated — rule set names must be unique within a profile");
    // Rules are checked before the next set's name, so a bad rule in set 0 is reported ahead of a
    // duplicate name in set 1. A set without rules passes.
    for (std::size_t j = 0; j < set.hard_rejects.size(); ++j) {
      const auto rule = validate_rule(set.hard_rejects[j], i, j);
      if (!rule) return base::fail(rule.error());
    }
  }
  return names;
}

// Expects the names returned by `validate_rule_sets`. As those are never empty, a classifier name
// left as "" is refused too. Both fields may name the same set.
base::Result<void, ScoringProfileError> validate_classifier(const BurstClassifierConfig& classifier,
                                                           const std::set<std::string>& rule_set_names) {
  if (!rule_set_names.contains(classifier.studio_rule_set))
    return invalid("classifier.studio_rule_set = " + quoted_name(classifier.studio_rule_set) +
                   " does not match any rule_set name in this profile");
  if (!rule_set_names.contains(classifier.default_rule_set))
    return invalid("classifier.default_rule_set = " + quoted_name(classifier.default_rule_set) +
                   " does not match any rule_set name in this profile");
  // The limits come after the names, so an unknown rule set is reported ahead of a limit outside 0
  // to 1.
  if (!is_unit(classifier.studio_min_median_gaze))
    return invalid(unit_range("classifier.studio_min_median_gaze", classifier.studio_min_median_gaze));
  if (!is_unit(classifier.studio_max_mean_head_pose))
    return invalid(unit_range("classifier.studio_max_mean_head_pose", classifier.studio_max_mean_head_pose));
  return {};
}

}  // namespace imaging::culling::signals
