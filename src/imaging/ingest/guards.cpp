/*
 * Decides from manifest records and from paths whether an import may go ahead. The engagement's
 * state is checked before the camera offset, so when both would refuse, the caller sees the state
 * refusal. The overlap test works on the path text alone and never asks the file system, so links
 * must be resolved by the caller.
 */
#include "imaging/ingest/guards.hpp"

#include <algorithm>

#include "cache/manifest/camera_offsets.hpp"
#include "cache/manifest/engagement_state.hpp"

namespace imaging::ingest::guards {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

// True when every component of `prefix` begins `path`.
bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  // Comparing components instead of characters keeps "/s/e10" from counting as inside "/s/e1".
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

}  // namespace

base::Result<void, ImagingError> check_upload_guards(const cache::manifest::Manifest& manifest,
                                                     std::string_view engagement_id,
                                                     const std::optional<std::string>& camera_offset_id) {
  auto state = cache::manifest::engagement_state::get_engagement_state(manifest, engagement_id);
  if (!state) return base::fail(ImagingError(std::move(state).error()));
  // The test names the one state that accepts files, so a state added later is refused until it is
  // allowed here.
  if (state.value() && state.value()->state != cache::manifest::EngagementStateKind::Collecting)
    return base::fail(ImagingError(ImagingError::UploadRefusedState{
        std::string(engagement_id), std::string(cache::manifest::to_text(state.value()->state))}));

  if (!camera_offset_id) return {};
  auto status = cache::manifest::camera_offsets::get_camera_offset_status(manifest, engagement_id, *camera_offset_id);
  if (!status) return base::fail(ImagingError(std::move(status).error()));
  if (status.value() == cache::manifest::CameraOffsetStatus::NotUsed)
    return base::fail(ImagingError(ImagingError::UploadRefused{"camera offset " + *camera_offset_id +
                                                               " is marked not_used for engagement " +
                                                               std::string(engagement_id) + "; upload refused"}));
  return {};
}

bool overlaps_staging(const fs::path& source, const fs::path& staging_folder) {
  // Folds "." and ".." away first: "/s/x/../e1" becomes "/s/e1" and then matches component by
  // component.
  const fs::path a = source.lexically_normal();
  const fs::path b = staging_folder.lexically_normal();
  // Both directions matter. With staging folder "/s/e1", the first test catches the source
  // "/s/e1/day1" and the second catches "/s".
  return starts_with_components(a, b) || starts_with_components(b, a);
}

}  // namespace imaging::ingest::guards
