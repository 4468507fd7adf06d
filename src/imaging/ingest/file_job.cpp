/*
 * Turns one imported file into the manifest row that records it. The file's extension picks a
 * metadata reader, and the row is filled from the job's shared settings, the variant paths and
 * whatever that reader returned. A reader's error is dropped on the way and becomes an empty
 * optional, so the row is built the same way with or without metadata.
 */
#include "imaging/ingest/file_job.hpp"

#include <optional>

#include "base/time_fmt.hpp"
#include "base/utf8.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"
#include "imaging/timing.hpp"

namespace imaging::ingest {
namespace {

namespace fs = std::filesystem;
namespace formats = media::formats;
using media::raw_decode::RawMetadata;

std::optional<RawMetadata> read_metadata(const fs::path& path) {
  // The extension alone picks the reader. A file in neither list gives nullopt, just as a failed
  // read does.
  if (formats::has_extension_in(path, formats::RAW_EXTENSIONS)) {
    auto read = media::raw_decode::extract_raw_metadata(path);
    return read ? std::optional<RawMetadata>(std::move(read).value()) : std::nullopt;
  }
  if (formats::has_extension_in(path, formats::JPEG_EXTENSIONS)) {
    auto read = media::raw_decode::extract_jpeg_metadata(path);
    return read ? std::optional<RawMetadata>(std::move(read).value()) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::string capture_file_name(const fs::path& path) {
  const auto name = path.filename();
  // A path ending in a separator has no file name: "/card/DCIM/" comes back whole,
  // "/card/DCIM/a.jpg" as "a.jpg".
  return base::utf8_lossy(name.empty() ? path.string() : name.string());
}

cache::manifest::NewPhotoRow build_manifest_row(const FileJob& job, const std::string& photo_id,
                                                const fs::path& imported, const variants::VariantPaths& variants,
                                                cache::manifest::IngestMode mode) {
  std::optional<RawMetadata> metadata;
  {
    auto timed = timing::scope(photo_id, "ingest.exif_extract");
    metadata = read_metadata(imported);
  }
  cache::manifest::NewPhotoRow row;
  row.id = photo_id;
  row.engagement_id = job.engagement_id;
  row.staging_path = base::utf8_lossy(imported.string());
  row.thumbnail_path = base::utf8_lossy(variants.thumbnail.string());
  row.preview_path = base::utf8_lossy(variants.preview.string());
  // Metadata that was read but holds no capture time also falls back to the current time, so the
  // row alone does not show which source was used.
  row.capture_time = metadata && metadata->capture_time ? *metadata->capture_time
                                                        : base::time_fmt::to_rfc3339(base::time_fmt::Instant::now());
  row.camera_serial = metadata ? metadata->camera_serial : std::nullopt;
  row.exif_json = metadata ? media::raw_decode::to_json(*metadata) : "{}";
  row.camera_offset_id = job.camera_offset_id;
  row.ingest_mode = mode;
  return row;
}

}  // namespace imaging::ingest
