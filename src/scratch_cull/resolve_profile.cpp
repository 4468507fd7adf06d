/*
 * Looks a name up among the embedded presets first and reads it as a file path only when no preset
 * has it, labelling the result by its source.
 */
#include "scratch_cull/resolve_profile.hpp"

#include <filesystem>

#include "errors/scoring_profile_error.hpp"

namespace scratch_cull {

base::Result<ResolvedProfile, std::string> resolve_profile(std::string_view name) {
  namespace signals = imaging::culling::signals;
  const std::string given(name);
  auto preset = signals::load_default_profile(name);
  if (preset) return ResolvedProfile{std::move(preset).value(), given + " (embedded)"};
  // Any error but an unknown name belongs to a preset that exists; trying the path next would hide
  // it.
  if (preset.error().kind != errors::ScoringProfileErrorKind::UnknownPreset)
    return base::fail("load profile '" + given + "': " + preset.error().message());
  auto from_file = signals::load_profile_from_path(std::filesystem::path(given));
  if (!from_file) return base::fail("load profile from path '" + given + "': " + from_file.error().message());
  return ResolvedProfile{std::move(from_file).value(), given};
}

}  // namespace scratch_cull
