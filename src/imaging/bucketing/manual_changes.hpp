#pragma once
// The photographer's own bucket changes: one photo moved to a student (or to
// none), or photos taken out of their buckets. Both are stored as manual
// overrides, which later bucketing passes leave alone. Refused once the
// engagement is finalized and for published photos.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::bucketing {

/// Fails with engagement_locked when the engagement's state is finalized; an
/// engagement without a state row is not finalized.
base::Result<void, errors::CommandError> ensure_not_finalized(const cache::manifest::Manifest& manifest,
                                                              std::string_view engagement_id);

/// Fails with upload_refused at the first listed photo that is published (its
/// student belongs to the cloud gallery); ids without a photo are passed over.
base::Result<void, errors::CommandError> ensure_not_published(const cache::manifest::Manifest& manifest,
                                                              const std::vector<std::string>& photo_ids);

/// Both checks, then the photo moves to `student_id` (none: no student) and
/// its verdict goes back to pending.
base::Result<void, errors::CommandError> rebucket_photo_in(const cache::manifest::Manifest& manifest,
                                                           std::string_view engagement_id, const std::string& photo_id,
                                                           const std::optional<std::string>& student_id);

/// Both checks, then every listed photo loses its student, verdicts kept;
/// all or none.
base::Result<void, errors::CommandError> unassign_photos_in(const cache::manifest::Manifest& manifest,
                                                            std::string_view engagement_id,
                                                            const std::vector<std::string>& photo_ids);

}  // namespace imaging::bucketing
