#pragma once
// Which photos are to be published (the publish set without the
// published ones), the JPEG file each one uploads (its gallery source), the
// name it is published under, and the command that lists them for the
// interface to presign.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/command_error.hpp"
#include "errors/imaging_error.hpp"

namespace platform {
class RawRenderer;
}

namespace imaging::publish::gallery_publish {

using cache::manifest::PhotoRow;

/// One photo of the reply of `get_eligible_publish_photos`.
struct EligiblePublishPhoto {
  std::string photo_id;
  std::string source_path;  // display text of the path (ill-formed UTF-8 as U+FFFD)
  std::uint64_t size_bytes = 0;
  std::optional<std::string> student_id;
  bool manual_student_override = false;
  std::string filename;
  std::string content_md5;  // standard Base64, 24 characters

  bool operator==(const EligiblePublishPhoto&) const = default;
};

/// {"photoId", "sourcePath", "sizeBytes", "studentId", "manualStudentOverride",
/// "filename", "contentMd5"} in that order.
void to_json(nlohmann::ordered_json& out, const EligiblePublishPhoto& photo);

/// The publish set: kept and not rejected in the editor (an unset flag is
/// not rejected).
bool in_publish_set(const PhotoRow& row);

/// The rows of the publish set that have no cloud photo id yet, in the
/// order given.
std::vector<const PhotoRow*> eligible_photos_for_publish(const std::vector<PhotoRow>& rows);

/// The name the photo is published under, from its capture file alone: a
/// JPEG's own file name, a RAW's stem with ".jpg", or the photo id with
/// ".jpg" when the capture path names no file.
std::string upload_filename(const PhotoRow& row);

/// `<folder>/<photo id>.jpg`, where a RAW photo's rendered source lives.
std::filesystem::path rendered_source_path(const std::filesystem::path& folder, std::string_view photo_id);

/// The JPEG uploaded for the photo: its edited JPEG, else its capture file
/// when that is a JPEG (neither tested for existence), else the JPEG rendered
/// into `folder` from the RAW's preview (long edge at most 1600, quality 85).
/// A rendered file that exists is reused unchanged. A render is written to a
/// temporary sibling and renamed into place, and renders of one target in
/// this process run one at a time, so nobody ever takes a partial file.
base::Result<std::filesystem::path, errors::ImagingError> render_gallery_source_jpeg(
    const PhotoRow& row, const std::filesystem::path& folder, const platform::RawRenderer* renderer);

/// The work of `get_eligible_publish_photos` on the blocking pool: opens the
/// engagement's existing manifest under `data_dir`, lists the eligible photos
/// in capture-time order and describes each whose source can be had, hashed
/// and measured (the others are logged and left out).
base::Result<std::vector<EligiblePublishPhoto>, errors::CommandError> eligible_publish_photos_at(
    const std::filesystem::path& data_dir, std::string_view engagement_id, const platform::RawRenderer* renderer);

}  // namespace imaging::publish::gallery_publish
