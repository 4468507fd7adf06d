#pragma once
// A small valid profile document whose tables the tests replace one by one.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imaging::culling::signals::test {

/// Replaces the body of one table ("" for text before the first table, for
/// positional records); no body removes the table.
struct Edit {
  std::string table;
  std::optional<std::string> body;
};

inline std::string profile_document(const std::vector<Edit>& edits = {}) {
  std::vector<std::pair<std::string, std::optional<std::string>>> parts = {
      {"", ""},
      {"profile", "name = \"test\"\n"},
      {"weights",
       "sharpness_eye_region = 1.0\neyes_open = 0.5\nsmile_genuine = 0.5\ngaze_at_camera = 0.5\n"
       "head_pose_extreme_penalty = 0.1\nmouth_open_penalty = 0.1\n"},
      {"pick_policy", "target_per_bucket = 5\nfloor_per_bucket = 2\nexcellent_threshold = 0.8\nacceptable_threshold = 0.5\n"},
      {"coverage", "eyes_open = 0.5\nsmile = 0.5\ngaze = 0.7\npose = 0.5\nmouth_open = 0.5\n"},
      {"vlm", "enabled = false\nprompt_template = \"x\"\ntop_candidates_to_rank = 3\n"},
      {"rule_sets",
       "[[rule_sets]]\nname = \"a\"\nhard_rejects = [{ kind = \"any_eye_closed\", threshold = 0.3 }]\n"
       "[[rule_sets]]\nname = \"b\"\n"},
      {"classifier",
       "studio_rule_set = \"a\"\ndefault_rule_set = \"b\"\nstudio_min_median_gaze = 0.6\n"
       "studio_max_mean_head_pose = 0.3\n"},
  };
  for (const auto& edit : edits)
    for (auto& [table, body] : parts)
      if (table == edit.table) body = edit.body;
  std::string text;
  for (const auto& [table, body] : parts) {
    if (!body) continue;
    if (!table.empty() && table != "rule_sets") text += "[" + table + "]\n";
    text += *body;
  }
  return text;
}

}  // namespace imaging::culling::signals::test
