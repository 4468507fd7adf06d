#pragma once
// The camera facts read from EXIF, and their composition into the values the
// import and the bucketing rely on (body key, capture time).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/media/exif/exif.hpp"

namespace imaging::media::raw_decode {

/// The composed result.
struct ExifFields {
  std::optional<std::string> camera_serial;
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> capture_time;  // YYYY-MM-DDTHH:MM:SSZ
  std::optional<std::string> lens_model;
  std::optional<std::uint32_t> iso;
  std::optional<float> aperture;
  std::optional<float> shutter_seconds;
};

/// The values as read, before any composition.
struct ExifRaw {
  std::optional<std::string> make;
  std::optional<std::string> model;
  std::optional<std::string> body_serial;
  std::optional<std::string> image_unique_id;
  std::optional<std::string> date_time_original;
  std::optional<std::string> offset_time_original;
  std::optional<std::string> lens_model;
  std::optional<std::uint32_t> iso;
  std::optional<float> f_number;
  std::optional<float> exposure_time;

  static ExifRaw from_exif(const exif::Exif& exif);
  /// Fills each field that has no value yet from `other`.
  void merge(const ExifRaw& other);
  ExifFields finish() const;
};


/// The display text of tag `tag` looked up in `context`, else in IFD0; white
/// space, then double quotes, then white space trimmed from both ends; absent
/// when empty.
std::optional<std::string> ascii_field(const exif::Exif& exif, std::uint16_t tag, exif::Context context);

/// "+HH:MM" or "-HH:MM" (after trimming white space) as signed seconds.
std::optional<std::int32_t> parse_utc_offset_to_seconds(std::string_view text);

/// `text` without leading and trailing ASCII white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace imaging::media::raw_decode
