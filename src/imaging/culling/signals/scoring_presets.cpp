// The two profiles built into the application. They ship with the build and
// are parsed and validated at every load, like a profile read from a file.
#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::signals {
namespace {

// The raw string's "toml" delimiter lets the text hold quotes and parentheses freely; only the
// sequence )toml" ends it. The '#' lines inside are part of the text that goes to the parser, not
// C++ comments. The two names under [classifier] are those of the two [[rule_sets]] entries, so a
// rule set has to be renamed in both places. Here both rule sets list the same single hard reject,
// so as long as they stay equal the classifier's choice does not change which rejects apply.
constexpr std::string_view k_lifestyle = R"toml(# Lifestyle: rolling per-student sessions. Candid moments and genuine smiles
# count for more than posed eye contact, and a student without a direct-gaze
# photo is acceptable.
#
# Weights (each from 0.0 to 10.0; raise a reward or a penalty for a stricter
# cull on that signal, lower it for a more tolerant one):
#   sharpness_eye_region  rewards sharp eyes; eye-region blur is penalised the
#                         same in every kind of session.
#   eyes_open             rewards open eyes; kept low because partial blinks
#                         are acceptable in candid photos.
#   smile_genuine         rewards a smile; a genuine expression is the main
#                         quality signal of a candid session.
#   gaze_at_camera        0.0: candid sessions neither reward nor penalise
#                         looking away.
#   head_pose_extreme_penalty
#                         penalises a strongly turned or tilted head; kept low
#                         because slight turns and tilts add life.
#   mouth_open_penalty    penalises an open mouth; kept low so that laughs and
#                         mid-speech photos survive the cull.
#   expression_pleasant_reward
#                         rewards a pleasant expression; genuine emotion is
#                         strongly rewarded.
#   expression_negative_penalty
#                         penalises a negative expression; candid intensity is
#                         often wanted, so only clear negativity is penalised.
#   expression_arousal_extreme_penalty
#                         penalises extreme arousal (above 0.6); high-energy
#                         candid moments are acceptable.

# The classifier picks a rule set for each burst: a burst whose median gaze is
# at least studio_min_median_gaze and whose mean head-pose extremity is below
# studio_max_mean_head_pose is judged as a studio portrait, any other burst
# by the default rule set.
[classifier]
studio_rule_set = "studio_portrait"
default_rule_set = "lifestyle_candid"
studio_min_median_gaze = 0.6
studio_max_mean_head_pose = 0.3

# In a candid session even a studio-like burst rejects only closed eyes
# without a smile.
[[rule_sets]]
name = "studio_portrait"
hard_rejects = [
  { kind = "all_eyes_closed_no_smile", eye_threshold = 0.3, smile_threshold = 0.2 },
]

[[rule_sets]]
name = "lifestyle_candid"
hard_rejects = [
  { kind = "all_eyes_closed_no_smile", eye_threshold = 0.3, smile_threshold = 0.2 },
]

[profile]
name = "lifestyle"
description = "Rolling per-student sessions; candid moments and genuine smiles prioritised over posed eye-contact"

[weights]
sharpness_eye_region = 1.0
eyes_open = 0.7
smile_genuine = 1.2
gaze_at_camera = 0.0
head_pose_extreme_penalty = 0.1
mouth_open_penalty = 0.1
expression_pleasant_reward = 0.9
expression_negative_penalty = 0.3
expression_arousal_extreme_penalty = 0.2

# Up to ten keepers per student, at least five wanted. Under these weights a
# face scores roughly 0.0 to 3.5; the thresholds are the 70th (excellent) and
# 40th (acceptable) percentiles of a development corpus's scores under these
# weights, to be computed again when the weights or the corpus change. With
# burst diversity on, at most one photo of a burst of nearly identical frames
# is kept.
[pick_policy]
target_per_bucket = 10
floor_per_bucket = 5
excellent_threshold = 3.0
acceptable_threshold = 2.5
burst_diversity_enabled = true
burst_hamming_threshold = 10

# Per-signal cutoffs of the coverage report. The gaze cutoff is higher than
# the others so that only a clearly directed gaze counts, not a slight offset
# of the iris.
[coverage]
eyes_open = 0.5
smile = 0.5
gaze = 0.7
pose = 0.5
mouth_open = 0.5

# The vision-language re-ranker stays off.
[vlm]
enabled = false
prompt_template = "lifestyle"
top_candidates_to_rank = 10
)toml";

// A complete profile of its own that takes nothing from the lifestyle text: the classifier limits,
// the coverage cutoffs and the targets of 10 and 5 are repeated, so a change meant for both
// profiles has to be made twice. The differences lie in the weights (gaze 1.0 against 0.0, head
// pose and open mouth 0.6 against 0.1), the score thresholds (3.26 and 2.69 against 3.0 and 2.5)
// and the studio_portrait rule set. That set lists three rejects against one in lifestyle_candid,
// so in this profile the classifier's choice does change which rejects apply.
constexpr std::string_view k_studio = R"toml(# Studio: posed yearbook sessions. Direct gaze is required, and one canonical
# portrait is wanted for every student.
#
# Weights (each from 0.0 to 10.0; raise a reward or a penalty for a stricter
# cull on that signal, lower it for a more tolerant one):
#   sharpness_eye_region  rewards sharp eyes; eye-region blur is penalised the
#                         same in every kind of session.
#   eyes_open             rewards open eyes; closed or half-open eyes are not
#                         acceptable in a posed portrait.
#   smile_genuine         rewards a smile; a neutral expression is acceptable
#                         in a portrait, so it weighs less than in candids.
#   gaze_at_camera        rewards looking into the lens; direct gaze is the
#                         main mark of a portrait.
#   head_pose_extreme_penalty
#                         penalises a strongly turned or tilted head; a
#                         portrait expects an upright head.
#   mouth_open_penalty    penalises an open mouth; talking or laughing rarely
#                         makes a good portrait.
#   expression_pleasant_reward
#                         rewards a pleasant expression, which reinforces a
#                         portrait.
#   expression_negative_penalty
#                         penalises a negative expression; posed sessions
#                         guard more against an anxious or bad moment.
#   expression_arousal_extreme_penalty
#                         penalises extreme arousal (above 0.6); a portrait
#                         asks for more composure.

# The classifier picks a rule set for each burst: a burst whose median gaze is
# at least studio_min_median_gaze and whose mean head-pose extremity is below
# studio_max_mean_head_pose is judged as a studio portrait, any other burst
# by the default rule set.
[classifier]
studio_rule_set = "studio_portrait"
default_rule_set = "lifestyle_candid"
studio_min_median_gaze = 0.6
studio_max_mean_head_pose = 0.3

# A studio-like burst rejects a head turned more than 30 degrees, either eye
# less than half open, and closed eyes without a smile.
[[rule_sets]]
name = "studio_portrait"
hard_rejects = [
  { kind = "extreme_pose", axis = "yaw", degrees = 30.0 },
  { kind = "any_eye_closed", threshold = 0.5 },
  { kind = "all_eyes_closed_no_smile", eye_threshold = 0.3, smile_threshold = 0.2 },
]

[[rule_sets]]
name = "lifestyle_candid"
hard_rejects = [
  { kind = "all_eyes_closed_no_smile", eye_threshold = 0.3, smile_threshold = 0.2 },
]

[profile]
name = "studio"
description = "Posed yearbook sessions; direct gaze required, one canonical portrait guaranteed per student"

[weights]
sharpness_eye_region = 1.0
eyes_open = 1.2
smile_genuine = 0.8
gaze_at_camera = 1.0
head_pose_extreme_penalty = 0.6
mouth_open_penalty = 0.6
expression_pleasant_reward = 0.7
expression_negative_penalty = 0.5
expression_arousal_extreme_penalty = 0.4

# Up to ten keepers per student, at least five wanted. Under these weights a
# face scores roughly 0.0 to 4.5; the thresholds are the 70th (excellent) and
# 40th (acceptable) percentiles of a development corpus's scores under these
# weights, to be computed again when the weights or the corpus change. With
# burst diversity on, at most one photo of a burst of nearly identical frames
# is kept.
[pick_policy]
target_per_bucket = 10
floor_per_bucket = 5
excellent_threshold = 3.26
acceptable_threshold = 2.69
burst_diversity_enabled = true
burst_hamming_threshold = 10

# Per-signal cutoffs of the coverage report. The gaze cutoff is higher than
# the others so that only a clearly directed gaze counts, not a slight offset
# of the iris.
[coverage]
eyes_open = 0.5
smile = 0.5
gaze = 0.7
pose = 0.5
mouth_open = 0.5

# The vision-language re-ranker stays off.
[vlm]
enabled = false
prompt_template = "studio"
top_candidates_to_rank = 6
)toml";

}  // namespace

// Hands out the TOML text itself, unparsed and with its comments. The view points at a string
// literal, so it stays valid for the whole run and nobody has to free it. Names match exactly and
// by case: "studio" is found, while "Studio" or an empty name gives nullopt. A further preset
// needs its text above and a branch here; load_default_profile then finds it without a change,
// because it looks names up through this function.
std::optional<std::string_view> preset_text(std::string_view name) {
  if (name == "lifestyle") return k_lifestyle;
  if (name == "studio") return k_studio;
  return std::nullopt;
}

// Looks the text up with preset_text and parses it anew on each call; nothing is cached here, so a
// caller that needs the profile often should keep the result. There are two ways to fail: a name
// without a preset gives UnknownPreset, with the requested name copied into the error so that it
// does not depend on the caller's buffer, and a text that parse_toml refuses gives that function's
// own error, passed on unchanged.
ScoringProfileResult load_default_profile(std::string_view name) {
  const auto text = preset_text(name);
  if (!text)
    return base::fail(errors::ScoringProfileError{errors::ScoringProfileErrorKind::UnknownPreset, std::string(name)});
  // To the compiler the presets are plain strings, so a slip in their TOML still builds and can
  // only surface here, when the preset is loaded. After editing one of the texts, load that preset
  // once to see that it still parses. The dereference relies on the test above having returned
  // already for an unknown name.
  return parse_toml(*text);
}

}  // namespace imaging::culling::signals
