#pragma once
// The scoring profile: every tunable constant of one cull, read from a TOML
// document and validated before any cull sees it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "errors/scoring_profile_error.hpp"

namespace imaging::culling::signals {

/// Coefficients of the per-face score.
struct ScoringWeights {
  double sharpness_eye_region = 0.0;
  double eyes_open = 0.0;
  double smile_genuine = 0.0;
  double gaze_at_camera = 0.0;
  double head_pose_extreme_penalty = 0.0;
  double mouth_open_penalty = 0.0;
  double expression_pleasant_reward = 0.0;
  double expression_negative_penalty = 0.0;
  double expression_arousal_extreme_penalty = 0.0;
};

struct PickPolicy {
  std::uint32_t target_per_bucket = 0;
  std::uint32_t floor_per_bucket = 0;
  double excellent_threshold = 0.0;
  double acceptable_threshold = 0.0;
  bool burst_diversity_enabled = true;
  std::uint32_t burst_hamming_threshold = 10;
  std::uint32_t burst_temporal_threshold_ms = 1500;  // 0 turns the capture-time pass off
};

/// Per-signal cutoffs of the coverage report.
struct CoverageThresholds {
  float eyes_open = 0.0F;
  float smile = 0.0F;
  float gaze = 0.0F;
  float pose = 0.0F;
  float mouth_open = 0.0F;
};

/// Settings of the vision-language re-ranker step.
struct VlmConfig {
  bool enabled = false;
  std::string prompt_template;
  std::uint32_t top_candidates_to_rank = 0;
};

enum class PoseAxis : std::uint8_t { Yaw, Pitch, Roll };

struct AllEyesClosedNoSmile {
  float eye_threshold = 0.0F;
  float smile_threshold = 0.0F;
};
struct ExtremePose {
  PoseAxis axis = PoseAxis::Yaw;
  float degrees = 0.0F;
};
struct AnyEyeClosed {
  float threshold = 0.0F;
};
using HardRejectRule = std::variant<AllEyesClosedNoSmile, ExtremePose, AnyEyeClosed>;

struct RuleSet {
  std::string name;
  std::vector<HardRejectRule> hard_rejects;  // evaluated in this order
};

/// Chooses the rule set of each burst.
struct BurstClassifierConfig {
  std::string studio_rule_set;
  std::string default_rule_set;
  float studio_min_median_gaze = 0.0F;
  float studio_max_mean_head_pose = 0.0F;
};

/// A profile as the cull receives it: only `parse_toml` makes one, and only
/// after `validate` passed.
struct ScoringProfile {
  std::string name;
  std::optional<std::string> description;
  ScoringWeights weights;
  PickPolicy pick_policy;
  CoverageThresholds coverage;
  VlmConfig vlm;
  std::vector<RuleSet> rule_sets;  // document order
  BurstClassifierConfig classifier;

  /// The first failed rule, as a `Validation` error.
  base::Result<void, errors::ScoringProfileError> validate() const;
};

using ScoringProfileResult = base::Result<ScoringProfile, errors::ScoringProfileError>;

/// A profile is a few kilobytes of text; a longer one is refused unread.
inline constexpr std::size_t k_max_profile_bytes = 1 << 20;
/// A profile nests a handful of levels; a deeper one (as counted by
/// `toml_nesting_depth`) is refused before it is parsed.
inline constexpr std::size_t k_max_profile_depth = 64;

/// The names of the rule sets, or a `Validation` error for the first bad one.
base::Result<std::set<std::string>, errors::ScoringProfileError> validate_rule_sets(
    const std::vector<RuleSet>& rule_sets);

base::Result<void, errors::ScoringProfileError> validate_classifier(const BurstClassifierConfig& classifier,
                                                                   const std::set<std::string>& rule_set_names);

/// Reads and validates one profile document: `Parse` or `Validation` on
/// failure. A text longer than `k_max_profile_bytes` or nested deeper than
/// `k_max_profile_depth` is a `Parse` failure before any parsing.
ScoringProfileResult parse_toml(std::string_view text);

/// The built-in preset "lifestyle" or "studio" (exact, case included),
/// parsed afresh at every call; any other name is `UnknownPreset`.
ScoringProfileResult load_default_profile(std::string_view name);

/// The text of a built-in preset, or none for another name.
std::optional<std::string_view> preset_text(std::string_view name);

/// A profile file: `Io` when it is no regular file (symbolic links are
/// followed), is longer than `k_max_profile_bytes` or cannot be read as
/// UTF-8 text. Never waits on a pipe or device; it still reads a file, so
/// callers on the asynchronous runtime call it on the blocking pool.
ScoringProfileResult load_profile_from_path(const std::filesystem::path& path);

}  // namespace imaging::culling::signals
