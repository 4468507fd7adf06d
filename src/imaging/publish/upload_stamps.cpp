/*
 * Keeps one manifest connection alive across a batch of stamps. The first stamp opens it and later
 * ones reuse it, while a failed write or close() empties manifest_, which sends the following
 * stamp back to opening.
 */
#include "imaging/publish/upload_stamps.hpp"

#include <utility>

#include "base/time_fmt.hpp"
#include "cache/manifest/editor_fields.hpp"
#include "command_kit/manifest_policy.hpp"

namespace imaging::publish::gallery_publish {

UploadStamps::UploadStamps(std::filesystem::path data_dir, std::string engagement_id)
    : data_dir_(std::move(data_dir)), engagement_id_(std::move(engagement_id)) {}

UploadStamps::~UploadStamps() = default;

base::Result<void, errors::ImagingError> UploadStamps::stamp(std::string_view photo_id, std::string_view sha256) {
  if (!manifest_) {
    // A failed open returns before manifest_ is filled, so the next photo tries to open again
    // instead of using half a connection.
    auto opened = command_kit::open_session_manifest<void>(data_dir_, engagement_id_,
                                                           command_kit::MissingManifest<void>::require_existing());
    if (!opened) return base::fail(errors::ImagingError(std::move(opened).error()));
    manifest_.emplace(std::get<0>(std::move(opened).value()));
  }
  // The time is taken per photo at the moment of writing, not once for the batch.
  auto stamped =
      cache::manifest::editor_fields::set_photo_uploaded(*manifest_, photo_id, base::time_fmt::Instant::now(), sha256);
  if (!stamped) {
    manifest_.reset();
    return base::fail(errors::ImagingError(std::move(stamped).error()));
  }
  return {};
}

void UploadStamps::close() { manifest_.reset(); }

}  // namespace imaging::publish::gallery_publish
