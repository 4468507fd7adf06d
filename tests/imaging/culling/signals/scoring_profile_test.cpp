/*
 * Feeds parse_toml a small valid document in which a case replaces some tables, and checks how it
 * is refused or read. Helpers build table bodies as raw TOML text, profile_document puts them
 * together, and two parameterised tests run over the rows of two case tables. Validation rows want
 * the exact message, which also fixes the order of the checks; parse rows want a part of the
 * reader's description under a different error kind. The last two tests look at the values of
 * accepted documents.
 */
#include "imaging/culling/signals/scoring_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/culling/signals/profile_document.hpp"

namespace imaging::culling::signals {
namespace {

using errors::ScoringProfileErrorKind;
using test::Edit;
using test::profile_document;

// The expression weights are optional and read as 0 when left out, so this body alone makes all
// weights zero; adding one expression weight of 0.01 makes the document valid again. The case
// tables are built from these strings at start-up, in order of definition, so the strings must
// stay above them.
const std::string k_six_weights_zero =
    "sharpness_eye_region = 0.0\neyes_open = 0.0\nsmile_genuine = 0.0\ngaze_at_camera = 0.0\n"
    "head_pose_extreme_penalty = 0.0\nmouth_open_penalty = 0.0\n";
const std::string k_policy_tail = "excellent_threshold = 0.8\nacceptable_threshold = 0.5\n";
const std::string k_classifier_ranges = "studio_min_median_gaze = 0.6\nstudio_max_mean_head_pose = 0.3\n";

// `line` follows six valid weights and must bring its own newline. It can add an optional weight,
// an unknown key or a second eyes_open, which TOML refuses as a duplicate.
std::string weights_with(const std::string& line) {
  return "sharpness_eye_region = 1.0\neyes_open = 0.5\nsmile_genuine = 0.5\ngaze_at_camera = 0.5\n"
         "head_pose_extreme_penalty = 0.1\nmouth_open_penalty = 0.1\n" + line;
}
// The base weights with `key`'s line set to `value`.
std::string weight(const std::string& key, const std::string& value) {
  auto body = weights_with("");
  // `key` must be one of the base weights: for another name find returns npos and replace throws
  // std::out_of_range. The replaced range stops before the newline, so the next line stays
  // separate: weight("eyes_open", "nan") turns `eyes_open = 0.5` into `eyes_open = nan`.
  const auto start = body.find(key + " = ");
  body.replace(start, body.find('\n', start) - start, key + " = " + value);
  return body;
}
// Builds inputs beyond the reader's limits: "x" plus 49999 times ".x" is a key of 50000 parts, and
// "#" plus 1 << 20 dashes is a TOML comment already longer than the 1048576 bytes allowed.
std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}
// The counts come as text so that a case can write 10.0, -1 or 4294967296, one above the largest
// u32. The reader must refuse these rather than convert them.
std::string policy(const std::string& counts, const std::string& rest = k_policy_tail) { return counts + rest; }
// Values are text so that a case can choose the exact spelling. Coverage is stored as float and
// checked after rounding: 1.00000001 becomes 1 and passes, while 1e39 is beyond the float range,
// becomes inf and fails. Messages print the float's short digits, -0.1 and not the longer value it
// has as a double.
std::string coverage(const std::string& eyes, const std::string& smile, const std::string& gaze,
                     const std::string& pose = "0.5", const std::string& mouth = "0.5") {
  return "eyes_open = " + eyes + "\nsmile = " + smile + "\ngaze = " + gaze + "\npose = " + pose +
         "\nmouth_open = " + mouth + "\n";
}
// Writes its own [[rule_sets]] header, since profile_document adds none for this table, so the
// results of several calls can be joined into a list. Without rules the hard_rejects key is left
// out rather than written as an empty array.
std::string rule_set(const std::string& name, const std::string& rules = "") {
  return "[[rule_sets]]\nname = \"" + name + "\"\n" + (rules.empty() ? "" : "hard_rejects = [" + rules + "]\n");
}
std::string classifier(const std::string& studio, const std::string& fallback,
                       const std::string& ranges = k_classifier_ranges) {
  return "studio_rule_set = \"" + studio + "\"\ndefault_rule_set = \"" + fallback + "\"\n" + ranges;
}

// One document and the verdict on it. `edits` is applied to the valid base document, so an empty
// list means the base itself.
struct ValidationCase {
  std::string name;  // the test id: letters and digits only
  std::vector<Edit> edits;
  std::string expected;  // "ok" or the message that `Validation` carries
};

// Rows with two faults fix the order of the checks: weights before pick_policy, the rules of one
// set before the name of the next, rule sets before the classifier, the eye threshold before the
// smile threshold. Others sit on the borders: floor equal to target, hamming 64 and 180 degrees
// pass; hamming 65 and 0 degrees fail. 1e-45 rounds to the smallest positive float, so it still
// lies above the open lower bound. 10.000000000000002 is the next double above 10, which shows
// that weights are not rounded to float first.
const std::vector<ValidationCase> k_validation_cases = {
    {"BaseDocument", {}, "ok"},
    {"NoRuleSetsFailsOnTheClassifier", {{"rule_sets", std::nullopt}},
     "classifier.studio_rule_set = \"a\" does not match any rule_set name in this profile"},
    {"AllWeightsZero", {{"weights", k_six_weights_zero}},
     "all scoring weights are 0.0 — at least one weight must be positive, otherwise every photo scores identically "
     "and ranking degrades to alphabetical photo-id order"},
    {"OnePositiveExpressionWeight", {{"weights", k_six_weights_zero + "expression_negative_penalty = 0.01\n"}}, "ok"},
    {"WeightTenAndMinusZero", {{"weights", weights_with("expression_pleasant_reward = 10.0\n"
                                                         "expression_negative_penalty = -0.0\n")}}, "ok"},
    {"WeightNaN", {{"weights", weight("eyes_open", "nan")}},
     "weight eyes_open = NaN outside allowed range [0.0, 10.0]"},
    {"WeightMinusOne", {{"weights", weight("sharpness_eye_region", "-1")}},
     "weight sharpness_eye_region = -1 outside allowed range [0.0, 10.0]"},
    {"WeightsInTableOrder",
     {{"weights", weights_with("expression_pleasant_reward = 10.5\nexpression_arousal_extreme_penalty = inf\n")}},
     "weight expression_pleasant_reward = 10.5 outside allowed range [0.0, 10.0]"},
    {"WeightBeforePolicy",
     {{"weights", weights_with("expression_arousal_extreme_penalty = 10.000000000000002\n")},
      {"pick_policy", policy("target_per_bucket = 0\nfloor_per_bucket = 0\n")}},
     "weight expression_arousal_extreme_penalty = 10.000000000000002 outside allowed range [0.0, 10.0]"},
    {"TargetZero", {{"pick_policy", policy("target_per_bucket = 0\nfloor_per_bucket = 0\n")}},
     "pick_policy.target_per_bucket must be >= 1"},
    {"FloorEqualsTarget", {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 5\n")}}, "ok"},
    {"FloorZero", {{"pick_policy", policy("target_per_bucket = 1\nfloor_per_bucket = 0\n")}}, "ok"},
    {"FloorAboveTarget", {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 6\n")}},
     "pick_policy.floor_per_bucket = 6 exceeds target_per_bucket = 5"},
    {"ExcellentInfinite",
     {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                             "excellent_threshold = inf\nacceptable_threshold = nan\n")}},
     "pick_policy.excellent_threshold = inf must be finite"},
    {"AcceptableNaN",
     {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                             "excellent_threshold = 0.8\nacceptable_threshold = -nan\n")}},
     "pick_policy.acceptable_threshold = NaN must be finite"},
    {"AcceptableAboveExcellent",
     {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                             "excellent_threshold = 0.3\nacceptable_threshold = 0.9\n")}},
     "pick_policy.acceptable_threshold = 0.9 exceeds excellent_threshold = 0.3"},
    {"EqualNegativeThresholds",
     {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                             "excellent_threshold = -0.5\nacceptable_threshold = -0.5\n")}},
     "ok"},
    {"HammingSixtyFourAndTemporalZero",
     {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                             k_policy_tail + "burst_hamming_threshold = 64\nburst_temporal_threshold_ms = 0\n")}},
     "ok"},
    {"HammingSixtyFive",
     {{"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                             k_policy_tail + "burst_hamming_threshold = 65\n")}},
     "pick_policy.burst_hamming_threshold = 65 exceeds 64 (pHash is 64-bit)"},
    {"CoverageSmileAboveOne", {{"coverage", coverage("0.5", "1.5", "0.7")}},
     "coverage.smile = 1.5 outside allowed range [0.0, 1.0]"},
    {"CoverageGazeRoundsToOne", {{"coverage", coverage("0.5", "0.5", "1.00000001")}}, "ok"},
    {"CoverageGazeOverflowsToInfinity", {{"coverage", coverage("0.5", "0.5", "1e39")}},
     "coverage.gaze = inf outside allowed range [0.0, 1.0]"},
    {"CoverageInOrderWithFloatDigits", {{"coverage", coverage("0.5", "0.5", "0.7", "-0.1", "2")}},
     "coverage.pose = -0.1 outside allowed range [0.0, 1.0]"},
    {"FirstRuleSetNameEmpty", {{"rule_sets", rule_set("") + rule_set("b")}}, "rule_sets[0].name must be non-empty"},
    {"BlankNameIsNotEmpty", {{"rule_sets", rule_set(" ") + rule_set("a") + rule_set("b")}}, "ok"},
    {"DuplicateNameAtIndexTwo", {{"rule_sets", rule_set("a") + rule_set("b") + rule_set("a")}},
     "rule_sets[2].name = \"a\" is duplicated — rule set names must be unique within a profile"},
    {"DegreesZero",
     {{"rule_sets", rule_set("a", "{ kind = \"extreme_pose\", axis = \"yaw\", degrees = 0 }") + rule_set("b")}},
     "rule_sets[0].hard_rejects[0] ExtremePose.degrees = 0 outside allowed range (0.0, 180.0]"},
    {"DegreesMinusZero",
     {{"rule_sets", rule_set("a", "{ kind = \"extreme_pose\", axis = \"roll\", degrees = -0.0 }") + rule_set("b")}},
     "rule_sets[0].hard_rejects[0] ExtremePose.degrees = -0 outside allowed range (0.0, 180.0]"},
    {"DegreesLimits",
     {{"rule_sets", rule_set("a", "{ kind = \"extreme_pose\", axis = \"yaw\", degrees = 180 },"
                                  "{ kind = \"extreme_pose\", axis = \"pitch\", degrees = 1e-45 }") +
                        rule_set("b")}},
     "ok"},
    {"SmileThresholdOfSecondRule",
     {{"rule_sets", rule_set("a") +
                        rule_set("b", "{ kind = \"any_eye_closed\", threshold = 1.0 },"
                                      "{ kind = \"all_eyes_closed_no_smile\", eye_threshold = 0.0,"
                                      " smile_threshold = -0.25 }")}},
     "rule_sets[1].hard_rejects[1] AllEyesClosedNoSmile.smile_threshold = -0.25 outside allowed range [0.0, 1.0]"},
    {"EyeThresholdBeforeSmileThreshold",
     {{"rule_sets", rule_set("a", "{ kind = \"all_eyes_closed_no_smile\", eye_threshold = 1.5,"
                                  " smile_threshold = 2 }") +
                        rule_set("b")}},
     "rule_sets[0].hard_rejects[0] AllEyesClosedNoSmile.eye_threshold = 1.5 outside allowed range [0.0, 1.0]"},
    {"AnyEyeClosedNaN",
     {{"rule_sets", rule_set("a", "{ kind = \"any_eye_closed\", threshold = nan }") + rule_set("b")}},
     "rule_sets[0].hard_rejects[0] AnyEyeClosed.threshold = NaN outside allowed range [0.0, 1.0]"},
    {"SecondNameBeforeClassifier", {{"rule_sets", rule_set("a") + rule_set("")}, {"classifier", classifier("x", "y")}},
     "rule_sets[1].name must be non-empty"},
    {"FirstRulesBeforeSecondName",
     {{"rule_sets", rule_set("a", "{ kind = \"any_eye_closed\", threshold = 7 }") + rule_set("")}},
     "rule_sets[0].hard_rejects[0] AnyEyeClosed.threshold = 7 outside allowed range [0.0, 1.0]"},
    {"DefaultRuleSetUnknown", {{"classifier", classifier("a", "A")}},
     "classifier.default_rule_set = \"A\" does not match any rule_set name in this profile"},
    {"BothClassifierNamesTheSame", {{"classifier", classifier("b", "b")}}, "ok"},
    {"QuotedNameEscapes",
     {{"classifier", classifier("a\\\"\\\\\\n\\u001b", "b")}},
     "classifier.studio_rule_set = \"a\\\"\\\\\\n\\u{1b}\" does not match any rule_set name in this profile"},
    {"MedianGazeAboveOne",
     {{"classifier", classifier("a", "b", "studio_min_median_gaze = 1.5\nstudio_max_mean_head_pose = -1\n")}},
     "classifier.studio_min_median_gaze = 1.5 outside allowed range [0.0, 1.0]"},
    {"MeanHeadPoseNegative",
     {{"classifier", classifier("a", "b", "studio_min_median_gaze = 1\nstudio_max_mean_head_pose = -0.3\n")}},
     "classifier.studio_max_mean_head_pose = -0.3 outside allowed range [0.0, 1.0]"},
};

class ProfileValidation : public testing::TestWithParam<ValidationCase> {};

// A document may break several rules, and the error must name the one checked first.
// SecondNameBeforeClassifier, for example, has a nameless second set and classifier names that
// match nothing, yet the message speaks of the set's name alone.
TEST_P(ProfileValidation, ReportsTheFirstFailedRule) {
  const auto result = parse_toml(profile_document(GetParam().edits));
  if (GetParam().expected == "ok") {
    EXPECT_TRUE(result) << result.error().message();
    return;
  }
  ASSERT_FALSE(result);
  // A Parse kind here would mean that the row's text was refused before validation, so the message
  // is streamed to show why.
  EXPECT_EQ(result.error().kind, ScoringProfileErrorKind::Validation) << result.error().message();
  EXPECT_EQ(result.error().message(), "Scoring profile validation failed: " + GetParam().expected);
}

// The row's name becomes part of the test name, so names must be unique within the table;
// GoogleTest rejects duplicates at start-up.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileValidation, testing::ValuesIn(k_validation_cases),
                         [](const auto& info) { return info.param.name; });

struct ParseCase {
  std::string name;
  std::vector<Edit> edits;
  std::string fault;  // a part of the reader's description
};

// An integer is accepted for a float field but not the reverse, hence the failure of 10.0 as u32.
// The kind of a rule decides which keys it may have: axis belongs to extreme_pose and is unknown
// for any_eye_closed. Kinds and axes must match in case. NestedJustWithinTheLimit is the
// counterpart of ArraysNestedTooDeep: 63 arrays under a key pass the depth check, as the later
// complaint about the unknown key x proves, while 65 do not.
const std::vector<ParseCase> k_parse_cases = {
    {"NotToml", {{"", "= 1\n"}}, ""},
    {"MissingVlm", {{"vlm", std::nullopt}}, "missing field `vlm`"},
    {"MissingRequiredWeight", {{"weights", "sharpness_eye_region = 1.0\n"}}, "missing field `eyes_open`"},
    {"MissingProfileName", {{"profile", "description = \"d\"\n"}}, "missing field `name`"},
    {"UnknownRootTable", {{"", "extra = 1\n"}}, "unknown field `extra`, expected one of `profile`, `weights`"},
    {"UnknownWeight", {{"weights", weights_with("eyes_closed = 1.0\n")}}, "unknown field `eyes_closed`"},
    {"UnknownVlmKey", {{"vlm", "enabled = false\nprompt_template = \"x\"\ntop_candidates_to_rank = 3\nmodel = 1\n"}},
     "unknown field `model`, expected one of `enabled`, `prompt_template`, `top_candidates_to_rank`"},
    {"UnknownRuleSetKey", {{"rule_sets", rule_set("a") + "weight = 1\n" + rule_set("b")}},
     "unknown field `weight`, expected `name` or `hard_rejects`"},
    {"DuplicateKey", {{"weights", weights_with("eyes_open = 0.5\n")}}, ""},
    {"TargetAsFloat", {{"pick_policy", policy("target_per_bucket = 10.0\nfloor_per_bucket = 2\n")}},
     "invalid type: floating point, expected u32"},
    {"TargetNegative", {{"pick_policy", policy("target_per_bucket = -1\nfloor_per_bucket = 2\n")}},
     "invalid value: integer `-1`, expected u32"},
    {"TargetAboveU32", {{"pick_policy", policy("target_per_bucket = 4294967296\nfloor_per_bucket = 2\n")}},
     "invalid value: integer `4294967296`, expected u32"},
    {"StringForNumber", {{"coverage", coverage("\"0.5\"", "0.5", "0.7")}}, "invalid type: string, expected f32"},
    {"DateTimeForWeight", {{"weights", weights_with("expression_pleasant_reward = 1979-05-27T07:32:00Z\n")}},
     "invalid type: date-time, expected f64"},
    {"StringForBool", {{"vlm", "enabled = \"no\"\nprompt_template = \"x\"\ntop_candidates_to_rank = 3\n"}},
     "invalid type: string, expected a boolean"},
    {"RuleSetsAsTable", {{"rule_sets", "[rule_sets]\nname = \"a\"\n"}}, "invalid type: table, expected a sequence"},
    {"HardRejectsAsTable", {{"rule_sets", "[[rule_sets]]\nname = \"a\"\n[rule_sets.hard_rejects]\nkind = \"x\"\n"}},
     "invalid type: table, expected a sequence"},
    {"RuleWithoutKind", {{"rule_sets", rule_set("a", "{ threshold = 0.3 }") + rule_set("b")}},
     "missing field `kind`"},
    {"RuleWithKeyOfAnotherKind",
     {{"rule_sets", rule_set("a", "{ kind = \"any_eye_closed\", threshold = 0.3, axis = \"yaw\" }") + rule_set("b")}},
     "unknown field `axis`, expected `kind` or `threshold`"},
    {"RuleMissingItsField", {{"rule_sets", rule_set("a", "{ kind = \"extreme_pose\", axis = \"yaw\" }") + rule_set("b")}},
     "missing field `degrees`"},
    {"KindInOtherCase",
     {{"rule_sets", rule_set("a", "{ kind = \"Extreme_pose\", axis = \"yaw\", degrees = 30 }") + rule_set("b")}},
     "unknown variant `Extreme_pose`, expected one of `all_eyes_closed_no_smile`, `extreme_pose`, `any_eye_closed`"},
    {"AxisInOtherCase",
     {{"rule_sets", rule_set("a", "{ kind = \"extreme_pose\", axis = \"Yaw\", degrees = 30 }") + rule_set("b")}},
     "unknown variant `Yaw`, expected one of `yaw`, `pitch`, `roll`"},
    {"PositionalProfileWithoutDescription", {{"", "profile = [\"p\"]\n"}, {"profile", std::nullopt}},
     "missing field `description`"},
    {"PositionalRecordTooLong", {{"", "coverage = [0.5, 0.5, 0.7, 0.5, 0.5, 0.5]\n"}, {"coverage", std::nullopt}},
     "invalid length 6, expected struct CoverageThresholds with at most 5 elements"},
    // Refused before the TOML library sees them: it nests by recursion, and a
    // key of this many parts exhausts its thread's stack.
    {"KeyOfFiftyThousandParts", {{"", "x" + repeated(".x", 49999) + " = 1\n"}},
     "tables, keys and values nest deeper than 64 levels"},
    {"HeaderOfManyParts", {{"", "[" + repeated("a.", 40) + "a]\n"}}, "nest deeper than 64 levels"},
    {"ArraysNestedTooDeep", {{"", "x = " + repeated("[", 65) + repeated("]", 65) + "\n"}},
     "nest deeper than 64 levels"},
    {"NestedJustWithinTheLimit", {{"", "x = " + repeated("[", 63) + repeated("]", 63) + "\n"}},
     "unknown field `x`"},
    {"LongerThanOneMebibyte", {{"", "#" + repeated("-", 1 << 20) + "\n"}}, "document is larger than 1048576 bytes"},
};

class ProfileParse : public testing::TestWithParam<ParseCase> {};

TEST_P(ProfileParse, RefusesTheDocument) {
  const auto result = parse_toml(profile_document(GetParam().edits));
  ASSERT_FALSE(result);
  // Unknown keys, wrong types and missing tables are Parse errors; a value of the right type but
  // outside its range is a Validation error.
  EXPECT_EQ(result.error().kind, ScoringProfileErrorKind::Parse) << result.error().message();
  const auto message = result.error().message();
  // rfind with position 0 can match only at the start, so this is a starts-with test.
  EXPECT_EQ(message.rfind("Scoring profile parse failed: ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().fault), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileParse, testing::ValuesIn(k_parse_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ProfileReading, TakesIntegersDefaultsAndOptionalTextAsWritten) {
  const auto result = parse_toml(profile_document({{"profile", "name = \"\"\n"},
                                                   {"weights", weight("eyes_open", "1")}}));
  ASSERT_TRUE(result) << result.error().message();
  const auto& p = result.value();
  EXPECT_EQ(p.name, "");
  // Without the key the optional stays unset. In the positional form the same omission is a parse
  // error, as PositionalProfileWithoutDescription shows.
  EXPECT_FALSE(p.description);
  EXPECT_EQ(p.weights.eyes_open, 1.0);
  EXPECT_EQ(p.weights.expression_pleasant_reward, 0.0);
  EXPECT_EQ(p.weights.expression_arousal_extreme_penalty, 0.0);
  // The base document says nothing about bursts, so these are the defaults, the same values that
  // both presets are expected to have.
  EXPECT_TRUE(p.pick_policy.burst_diversity_enabled);
  EXPECT_EQ(p.pick_policy.burst_hamming_threshold, 10u);
  EXPECT_EQ(p.pick_policy.burst_temporal_threshold_ms, 1500u);
  EXPECT_EQ(p.coverage.gaze, 0.7F);
  ASSERT_EQ(p.rule_sets.size(), 2u);
  ASSERT_EQ(p.rule_sets[0].hard_rejects.size(), 1u);
  // std::get throws std::bad_variant_access if the rule is of another kind, which GoogleTest
  // reports as a failure.
  EXPECT_EQ(std::get<AnyEyeClosed>(p.rule_sets[0].hard_rejects[0]).threshold, 0.3F);
  EXPECT_TRUE(p.rule_sets[1].hard_rejects.empty());
}

TEST(ProfileReading, TakesRecordsWrittenPositionally) {
  // The arrays must come before the first table header, because in TOML a bare key after a header
  // belongs to that table. Their keyed tables are removed, or the same name would be defined
  // twice. Elements follow field order: coverage runs from eyes_open = 0.1 to mouth_open = 0.5,
  // and a rule gives its kind first, then axis and degrees.
  const auto result = parse_toml(profile_document(
      {{"", "profile = [\"p\", \"d\"]\ncoverage = [0.1, 0.2, 0.3, 0.4, 0.5]\n"
            "rule_sets = [[\"a\", [[\"extreme_pose\", \"pitch\", 20]]], [\"b\"]]\n"},
       {"profile", std::nullopt},
       {"coverage", std::nullopt},
       {"rule_sets", std::nullopt},
       {"pick_policy", policy("target_per_bucket = 5\nfloor_per_bucket = 2\n",
                              k_policy_tail + "burst_diversity_enabled = false\n")}}));
  ASSERT_TRUE(result) << result.error().message();
  const auto& p = result.value();
  EXPECT_EQ(p.name, "p");
  EXPECT_EQ(p.description, "d");
  EXPECT_EQ(p.coverage.eyes_open, 0.1F);
  EXPECT_EQ(p.coverage.mouth_open, 0.5F);
  EXPECT_FALSE(p.pick_policy.burst_diversity_enabled);
  // Set "b" is written as an array of one element, so hard_rejects can be left off the end of a
  // positional rule set.
  ASSERT_EQ(p.rule_sets.size(), 2u);
  // at(0) throws on an empty list, where [0] would be undefined, so a lost rule fails the test.
  const auto& pose = std::get<ExtremePose>(p.rule_sets[0].hard_rejects.at(0));
  EXPECT_EQ(pose.axis, PoseAxis::Pitch);
  EXPECT_EQ(pose.degrees, 20.0F);
}

}  // namespace
}  // namespace imaging::culling::signals
