#pragma once
// Calibration photos: which camera body took a photo and when, and a reduced
// JPEG copy of it (EXIF kept) for the interface's calibration screen.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/image_decode.hpp"

namespace imaging::bucketing::calibration_prep {

inline constexpr std::uint32_t k_max_edge = 2000;
inline constexpr int k_jpeg_quality = 85;

struct CalibrationPhotoMetadata {
  std::string camera_serial;
  std::string capture_time;
  bool operator==(const CalibrationPhotoMetadata&) const = default;
};

/// {"cameraSerial": …, "captureTime": …}.
void to_json(nlohmann::ordered_json& out, const CalibrationPhotoMetadata& metadata);

/// The body and the capture time of the photo at `path`, read with the RAW
/// reader for cr2, cr3, nef, arw, raf and dng (any case) and with the JPEG
/// reader otherwise; a reader's failure is returned as it is. A file that
/// opens but is no regular file (a FIFO is never waited on) or is larger than
/// 512 MiB is refused with `FileIo` before any reader runs.
base::Result<CalibrationPhotoMetadata, errors::ImagingError> read_calibration_photo_metadata_at(
    const std::filesystem::path& path);

/// The image at `path` decoded by its content, reduced to at most `max_edge`
/// pixels on its longer side (never enlarged), encoded as a baseline JPEG of
/// `quality`, with the source's first APP1 segment carried over. Only a
/// regular file of at most 512 MiB is read (a FIFO is never waited on);
/// anything else is `FileIo`, with the size and the limit when too large.
base::Result<std::vector<std::uint8_t>, errors::ImagingError> prepare_calibration_jpg_from_path(
    const std::filesystem::path& path, std::uint32_t max_edge, int quality);

/// The format the leading bytes announce, or none.
std::optional<media::ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

/// The size a longer side of `max_edge` gives `size`: each side scaled,
/// rounded half away from zero, at least 1. Unchanged when it already fits.
media::Size reduced_size(media::Size size, std::uint32_t max_edge);

/// `encoded` with the first APP1 segment of the JPEG `source` placed right
/// after its start-of-image marker; `encoded` unchanged when `source` is no
/// JPEG, has no APP1 before its scan, or its APP1 runs past its end.
std::vector<std::uint8_t> carry_first_app1(std::span<const std::uint8_t> source, std::vector<std::uint8_t> encoded);

/// Standard base64 (A-Z, a-z, 0-9, '+', '/'), padded with '=', one line.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace imaging::bucketing::calibration_prep
