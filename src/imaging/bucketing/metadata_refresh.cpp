/*
 * Rereads camera metadata from the staging files of one engagement and feeds the result to
 * bucketing. refresh_engagement_metadata_in lists the photos, lets read_metadata pick a reader by
 * file extension, and writes each result to the manifest. The updates come before
 * run_bucketing_pass because the pass matches on the stored capture times. A photo that fails on
 * the way is logged and does not stop the others.
 */
#include "imaging/bucketing/metadata_refresh.hpp"

#include <filesystem>
#include <optional>
#include <string>

#include "cache/manifest/photos.hpp"
#include "imaging/bucketing/pass.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"
#include "logging/log.hpp"

namespace imaging::bucketing {
namespace {

namespace raw_decode = media::raw_decode;
using errors::ImagingError;

constexpr std::string_view k_log_target = "imaging::bucketing";

// The reader the file's extension calls for; none for any other extension.
std::optional<raw_decode::RawMetadata> read_metadata(const std::filesystem::path& path) {
  if (media::formats::has_extension_in(path, media::formats::RAW_EXTENSIONS)) {
    auto read = raw_decode::extract_raw_metadata(path);
    // The reader's error is dropped here, so the caller sees a failed read and an unsupported
    // extension alike; its log text names both.
    return read ? std::optional(std::move(read).value()) : std::nullopt;
  }
  if (media::formats::has_extension_in(path, media::formats::JPEG_EXTENSIONS)) {
    auto read = raw_decode::extract_jpeg_metadata(path);
    return read ? std::optional(std::move(read).value()) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

base::Result<BucketingSummary, ImagingError> refresh_engagement_metadata_in(const cache::manifest::Manifest& manifest,
                                                                            std::string_view engagement_id,
                                                                            progress::BucketProgressSink& sink) {
  auto photos = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!photos) return base::fail(ImagingError(std::move(photos).error()));
  for (const auto& photo : photos.value()) {
    const auto metadata = read_metadata(std::filesystem::path(photo.staging_path));
    if (!metadata) {
      LF_WARN(k_log_target, "metadata refresh: skipping " + photo.staging_path +
                                " (staging path unreadable or unsupported format)");
      continue;
    }
    const std::string exif_json = raw_decode::to_json(*metadata);
    // Only the capture time falls back to the stored value when the file names none; the serial
    // and the JSON are passed on as read.
    const std::string& capture_time = metadata->capture_time ? *metadata->capture_time : photo.capture_time;
    auto updated = cache::manifest::photos::update_photo_metadata(manifest, photo.id, capture_time,
                                                                  metadata->camera_serial, exif_json);
    if (!updated)
      LF_WARN(k_log_target, "metadata refresh: failed to update " + photo.id + " (" + photo.staging_path +
                                "): " + updated.error().message());
  }
  // The count is of the photos listed, including those skipped or not updated.
  LF_INFO(k_log_target, "metadata refresh complete for engagement=" + std::string(engagement_id) + " (" +
                            std::to_string(photos.value().size()) + " photos)");
  // The empty id list selects the whole engagement, so photos skipped above are bucketed too, with
  // the metadata they already had.
  return run_bucketing_pass(manifest, engagement_id, {}, sink);
}

}  // namespace imaging::bucketing
