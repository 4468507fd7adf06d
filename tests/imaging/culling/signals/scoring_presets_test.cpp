/*
 * Loads the two built-in presets by name and pins their values, so a change to a preset shows up
 * as a failing test. One helper checks what the presets have in common; the two preset tests call
 * it and then look at rule set 0, where they differ. The other tests search the raw preset text
 * for the order of its tables and check that names close to a real one are refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::signals {
namespace {

// Uses EXPECT because GoogleTest's ASSERT macros return without a value and do not compile in a
// function that returns one. After a failed load the test goes on with a default profile, and the
// load error is already reported.
ScoringProfile preset(const char* name) {
  auto loaded = load_default_profile(name);
  EXPECT_TRUE(loaded) << loaded.error().message();
  return loaded ? loaded.value() : ScoringProfile{};
}

// get_if yields null when the variant holds another kind of rule, so the pointer is asserted
// before it is read.
void expect_eyes_closed_rule(const HardRejectRule& rule) {
  const auto* r = std::get_if<AllEyesClosedNoSmile>(&rule);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->eye_threshold, 0.3F);
  EXPECT_EQ(r->smile_threshold, 0.2F);
}

// What both presets share: coverage, classifier, counts and burst settings.
void expect_shared_fields(const ScoringProfile& p) {
  EXPECT_EQ(p.pick_policy.target_per_bucket, 10u);
  EXPECT_EQ(p.pick_policy.floor_per_bucket, 5u);
  EXPECT_TRUE(p.pick_policy.burst_diversity_enabled);
  EXPECT_EQ(p.pick_policy.burst_hamming_threshold, 10u);
  EXPECT_EQ(p.pick_policy.burst_temporal_threshold_ms, 1500u);
  EXPECT_EQ(p.coverage.eyes_open, 0.5F);
  EXPECT_EQ(p.coverage.smile, 0.5F);
  // The F suffix matters: the field is a float, and 0.7F is not equal to the double 0.7. The
  // weights are doubles and are compared with plain literals.
  EXPECT_EQ(p.coverage.gaze, 0.7F);
  EXPECT_EQ(p.coverage.pose, 0.5F);
  EXPECT_EQ(p.coverage.mouth_open, 0.5F);
  EXPECT_FALSE(p.vlm.enabled);
  EXPECT_EQ(p.classifier.studio_rule_set, "studio_portrait");
  EXPECT_EQ(p.classifier.default_rule_set, "lifestyle_candid");
  EXPECT_EQ(p.classifier.studio_min_median_gaze, 0.6F);
  EXPECT_EQ(p.classifier.studio_max_mean_head_pose, 0.3F);
  ASSERT_EQ(p.rule_sets.size(), 2u);
  EXPECT_EQ(p.rule_sets[0].name, "studio_portrait");
  EXPECT_EQ(p.rule_sets[1].name, "lifestyle_candid");
  ASSERT_EQ(p.rule_sets[1].hard_rejects.size(), 1u);
  expect_eyes_closed_rule(p.rule_sets[1].hard_rejects[0]);
}

TEST(ScoringPresets, Lifestyle) {
  const auto p = preset("lifestyle");
  EXPECT_EQ(p.name, "lifestyle");
  EXPECT_EQ(p.description,
            "Rolling per-student sessions; candid moments and genuine smiles prioritised over posed eye-contact");
  const auto& w = p.weights;
  EXPECT_EQ(w.sharpness_eye_region, 1.0);
  EXPECT_EQ(w.eyes_open, 0.7);
  EXPECT_EQ(w.smile_genuine, 1.2);
  EXPECT_EQ(w.gaze_at_camera, 0.0);
  EXPECT_EQ(w.head_pose_extreme_penalty, 0.1);
  EXPECT_EQ(w.mouth_open_penalty, 0.1);
  EXPECT_EQ(w.expression_pleasant_reward, 0.9);
  EXPECT_EQ(w.expression_negative_penalty, 0.3);
  EXPECT_EQ(w.expression_arousal_extreme_penalty, 0.2);
  EXPECT_EQ(p.pick_policy.excellent_threshold, 3.0);
  EXPECT_EQ(p.pick_policy.acceptable_threshold, 2.5);
  EXPECT_EQ(p.vlm.prompt_template, "lifestyle");
  EXPECT_EQ(p.vlm.top_candidates_to_rank, 10u);
  expect_shared_fields(p);
  // In this preset the first rule set holds the same single rule as the second; the studio preset
  // has three rules there.
  ASSERT_EQ(p.rule_sets[0].hard_rejects.size(), 1u);
  expect_eyes_closed_rule(p.rule_sets[0].hard_rejects[0]);
}

TEST(ScoringPresets, Studio) {
  const auto p = preset("studio");
  EXPECT_EQ(p.name, "studio");
  EXPECT_EQ(p.description,
            "Posed yearbook sessions; direct gaze required, one canonical portrait guaranteed per student");
  const auto& w = p.weights;
  EXPECT_EQ(w.sharpness_eye_region, 1.0);
  EXPECT_EQ(w.eyes_open, 1.2);
  EXPECT_EQ(w.smile_genuine, 0.8);
  EXPECT_EQ(w.gaze_at_camera, 1.0);
  EXPECT_EQ(w.head_pose_extreme_penalty, 0.6);
  EXPECT_EQ(w.mouth_open_penalty, 0.6);
  EXPECT_EQ(w.expression_pleasant_reward, 0.7);
  EXPECT_EQ(w.expression_negative_penalty, 0.5);
  EXPECT_EQ(w.expression_arousal_extreme_penalty, 0.4);
  EXPECT_EQ(p.pick_policy.excellent_threshold, 3.26);
  EXPECT_EQ(p.pick_policy.acceptable_threshold, 2.69);
  EXPECT_EQ(p.vlm.prompt_template, "studio");
  EXPECT_EQ(p.vlm.top_candidates_to_rank, 6u);
  expect_shared_fields(p);
  // The rules are checked by position, so reordering them in the preset fails this test even if
  // their values stay the same.
  const auto& rules = p.rule_sets[0].hard_rejects;
  ASSERT_EQ(rules.size(), 3u);
  const auto* pose = std::get_if<ExtremePose>(&rules[0]);
  ASSERT_NE(pose, nullptr);
  EXPECT_EQ(pose->axis, PoseAxis::Yaw);
  EXPECT_EQ(pose->degrees, 30.0F);
  const auto* eye = std::get_if<AnyEyeClosed>(&rules[1]);
  ASSERT_NE(eye, nullptr);
  EXPECT_EQ(eye->threshold, 0.5F);
  expect_eyes_closed_rule(rules[2]);
}

TEST(ScoringPresets, TablesAppearInTheirDocumentOrder) {
  const std::string text(*preset_text("studio"));
  std::size_t at = 0;
  for (const char* header : {"[classifier]", "[[rule_sets]]", "[[rule_sets]]", "[profile]", "[weights]",
                             "[pick_policy]", "[coverage]", "[vlm]"}) {
    // The newlines on both sides make the header match as a whole line. The next search starts
    // just after the leading newline, at the header's own bracket. So the same header cannot match
    // twice, which makes the repeated [[rule_sets]] need two occurrences, while its closing
    // newline can still open a header on the next line.
    const auto next = text.find(std::string("\n") + header + "\n", at);
    ASSERT_NE(next, std::string::npos) << header;
    at = next + 1;
  }
}

// Names are matched exactly: case is not folded and a trailing space is not trimmed. The message
// repeats the name as given.
TEST(ScoringPresets, OtherNamesAreUnknownCaseIncluded) {
  for (const char* name : {"Lifestyle", "STUDIO", "", "lifestyle "}) {
    const auto loaded = load_default_profile(name);
    ASSERT_FALSE(loaded) << name;
    EXPECT_EQ(loaded.error().message(), std::string("Unknown scoring profile: ") + name);
  }
}

}  // namespace
}  // namespace imaging::culling::signals
