#pragma once
// The local record of a publish in the engagement's manifest:
// the cloud gallery id, each photo's cloud photo id, and the marker of a
// publish in flight with its counter of automatic resumes. Every write is one
// statement of its own; none of these opens a transaction.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/manifest_error.hpp"
#include "lib/command_table.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::publish::gallery_publish {

/// Automatic resumes counted past this many are exhausted.
inline constexpr std::int64_t k_max_publish_recovery_attempts = 3;

/// One element of "entries" of `set_gallery_photo_ids` and
/// `clear_gallery_photo_ids`.
struct GalleryPhotoIdEntry {
  std::string photo_id;
  std::string cloud_photo_id;
  bool operator==(const GalleryPhotoIdEntry&) const = default;
};

/// An object with the string keys "photoId" and "cloudPhotoId" (others
/// ignored), or the array of those two values in that order.
base::Result<GalleryPhotoIdEntry, std::string> gallery_photo_id_entry_from_json(const nlohmann::ordered_json& value);

struct InterruptedPublish {
  std::string engagement_id;
  std::int64_t recovery_attempts = 0;
  bool operator==(const InterruptedPublish&) const = default;
};

struct PublishResumeAttempt {
  std::int64_t attempts = 0;
  bool exhausted = false;
  bool operator==(const PublishResumeAttempt&) const = default;
};

/// {"engagementId", "recoveryAttempts"}.
void to_json(nlohmann::ordered_json& out, const InterruptedPublish& publish);
/// {"attempts", "exhausted"}.
void to_json(nlohmann::ordered_json& out, const PublishResumeAttempt& attempt);

/// The engagement's cloud gallery id; none without a state row or an id.
base::Result<std::optional<std::string>, errors::ManifestError> engagement_gallery_id(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// Stores each entry's cloud id on its photo, in order; an entry that fails
/// (no such photo among them) is logged and the rest go on.
void set_gallery_photo_ids(const cache::manifest::Manifest& manifest, const std::vector<GalleryPhotoIdEntry>& entries);

/// Clears each entry's cloud id from its photo where the photo still holds
/// that id, undoing its upload stamps; logs the count cleared.
void clear_gallery_photo_ids(const cache::manifest::Manifest& manifest, std::string_view engagement_id,
                             const std::vector<GalleryPhotoIdEntry>& entries);

/// Sets the marker; `manual` first zeroes the resume counter.
base::Result<void, errors::ManifestError> mark_publish_started(const cache::manifest::Manifest& manifest,
                                                               std::string_view engagement_id, bool manual);

/// Clears the marker and zeroes the counter.
base::Result<void, errors::ManifestError> clear_publish_state(const cache::manifest::Manifest& manifest,
                                                              std::string_view engagement_id);

/// Counts one automatic resume; exhausted past the limit (logged).
base::Result<PublishResumeAttempt, errors::ManifestError> record_publish_resume_attempt(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// Every marked engagement under `<data_dir>/sessions`, folder by folder in
/// the listing's order; folders that are not engagements with a usable
/// manifest are skipped silently.
std::vector<InterruptedPublish> list_interrupted_publishes(const std::filesystem::path& data_dir);

}  // namespace imaging::publish::gallery_publish

template <>
struct lib::ArgReader<std::vector<imaging::publish::gallery_publish::GalleryPhotoIdEntry>> {
  static base::Result<std::vector<imaging::publish::gallery_publish::GalleryPhotoIdEntry>, std::string> read(
      const Json& value);
};
