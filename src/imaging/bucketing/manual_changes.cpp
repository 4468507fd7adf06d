/*
 * Applies a user's manual bucket changes to the manifest, but only where they are still allowed.
 * Both changes run ensure_changeable first, which refuses a finalized engagement and then any
 * published photo, and write only after it passes. Store errors and refusals alike leave as
 * CommandError, so callers handle one error type.
 */
#include "imaging/bucketing/manual_changes.hpp"

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/photos.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::bucketing {
namespace {

using errors::CommandError;
using errors::ImagingError;

base::Failure<CommandError> refused(ImagingError error) { return base::fail(errors::to_command_error(std::move(error))); }
base::Failure<CommandError> store_failure(errors::ManifestError error) {
  return base::fail(errors::to_command_error(std::move(error)));
}

// The engagement is checked first: it takes one lookup and settles the matter for every photo,
// while the second check makes a lookup per photo.
base::Result<void, CommandError> ensure_changeable(const cache::manifest::Manifest& manifest,
                                                   std::string_view engagement_id,
                                                   const std::vector<std::string>& photo_ids) {
  if (auto open = ensure_not_finalized(manifest, engagement_id); !open) return open;
  return ensure_not_published(manifest, photo_ids);
}

}  // namespace

base::Result<void, CommandError> ensure_not_finalized(const cache::manifest::Manifest& manifest,
                                                      std::string_view engagement_id) {
  auto state = cache::manifest::engagement_state::get_engagement_state(manifest, engagement_id);
  if (!state) return store_failure(std::move(state).error());
  // An engagement with no stored state counts as not finalized and passes.
  if (state.value() && state.value()->state == cache::manifest::EngagementStateKind::Finalized)
    return refused(ImagingError::UploadRefusedState{std::string(engagement_id), "finalized"});
  return {};
}

base::Result<void, CommandError> ensure_not_published(const cache::manifest::Manifest& manifest,
                                                      const std::vector<std::string>& photo_ids) {
  // Stops at the first published photo or failed lookup. An empty list passes, and so does an id
  // the manifest has no photo for, since only a gallery_photo_id marks a photo as published.
  for (const auto& id : photo_ids) {
    auto photo = cache::manifest::photos::get_photo(manifest, id);
    if (!photo) return store_failure(std::move(photo).error());
    if (photo.value() && photo.value()->gallery_photo_id)
      return refused(ImagingError::UploadRefused{"photo " + id + " is published; its student belongs to the cloud gallery"});
  }
  return {};
}

base::Result<void, CommandError> rebucket_photo_in(const cache::manifest::Manifest& manifest,
                                                   std::string_view engagement_id, const std::string& photo_id,
                                                   const std::optional<std::string>& student_id) {
  // The single id is wrapped in a list so that one photo goes through the same checks as many.
  if (auto allowed = ensure_changeable(manifest, engagement_id, {photo_id}); !allowed) return allowed;
  auto written = cache::manifest::buckets::manual_rebucket_photo(manifest, photo_id, student_id);
  if (!written) return store_failure(std::move(written).error());
  return {};
}

base::Result<void, CommandError> unassign_photos_in(const cache::manifest::Manifest& manifest,
                                                    std::string_view engagement_id,
                                                    const std::vector<std::string>& photo_ids) {
  // All ids are checked before the write. If the second of three is published, the third is not
  // looked up and none of the three is changed.
  if (auto allowed = ensure_changeable(manifest, engagement_id, photo_ids); !allowed) return allowed;
  auto written = cache::manifest::buckets::unassign_photos_keep_verdict(manifest, photo_ids);
  if (!written) return store_failure(std::move(written).error());
  return {};
}

}  // namespace imaging::bucketing
