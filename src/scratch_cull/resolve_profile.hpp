#pragma once
// Which scoring profile a corpus tool's argument names: a built-in preset by
// its exact name, else a TOML file at that path.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"

namespace scratch_cull {

struct ResolvedProfile {
  imaging::culling::signals::ScoringProfile profile;
  /// How the tools' output names it: "<name> (embedded)" for a preset, the
  /// argument as given for a file.
  std::string label;
};

/// "studio" is always the preset, even beside a file of that name; "Studio"
/// is a path. A preset that fails its own checks is reported as such, never
/// retried as a path.
base::Result<ResolvedProfile, std::string> resolve_profile(std::string_view name);

}  // namespace scratch_cull
