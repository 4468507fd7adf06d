#pragma once
// The camera metadata of a capture file (body, capture time, lens and
// exposure), read from EXIF, and the JSON text stored with each photo.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/raw_decode/exif_raw.hpp"

namespace imaging::media::raw_decode {

struct RawMetadata {
  std::string camera_make;          // trimmed; "" when absent
  std::string camera_make_clean;    // the same text as camera_make
  std::string camera_model;         // trimmed; "" when absent
  std::string camera_model_clean;   // the same text as camera_model
  std::optional<std::string> camera_serial;  // the camera body key
  std::optional<std::string> capture_time;   // YYYY-MM-DDTHH:MM:SSZ
  std::optional<std::string> lens_model;
  std::optional<std::uint32_t> iso;
  std::optional<float> aperture;
  std::optional<float> shutter_seconds;
  std::optional<std::uint32_t> white_balance_kelvin;  // never read: always absent

  friend bool operator==(const RawMetadata&, const RawMetadata&) = default;
};

/// Compact JSON with the keys in declaration order, absent values as null and
/// floats in the shortest form that reads back to the same 32-bit value.
std::string to_json(const RawMetadata& metadata);

/// The record built from composed fields: make and model trimmed, "" when
/// absent.
RawMetadata record_from(const ExifFields& fields);

/// Reads a RAW file's metadata: the whole file as an EXIF container first,
/// then the EXIF blocks its container holds, merged in the order found.
/// `FileIo` when the file is missing; `RawMetadataExtraction` when no EXIF
/// could be read.
base::Result<RawMetadata, errors::ImagingError> extract_raw_metadata(const std::filesystem::path& path);

/// Reads a JPEG's (or other rendered image's) metadata. Fails only when the
/// file is missing; unreadable EXIF gives a record with "" make and model and
/// nothing else.
base::Result<RawMetadata, errors::ImagingError> extract_jpeg_metadata(const std::filesystem::path& path);

}  // namespace imaging::media::raw_decode
