/*
 * Reads the EXIF of a capture file into a flat metadata record and writes such a record as JSON
 * text. Both readers take the same path: parsed EXIF to `ExifRaw`, `finish` to composed fields,
 * `record_from` to the record. They differ when no EXIF can be read: for a RAW file that is an
 * error once the whole-file read and the embedded blocks have given nothing, while a JPEG still
 * gets a record with empty values.
 */
#include "imaging/media/raw_decode/raw_metadata.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>

#include "base/json_string.hpp"
#include "base/utf8.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/embedded_preview.hpp"
#include "imaging/media/exif/container.hpp"
#include "imaging/media/exif/tiff_reader.hpp"
#include "logging/log.hpp"

namespace imaging::media::raw_decode {
namespace {

constexpr const char* k_target = "imaging::raw_decode";

void append_key(std::string& out, std::string_view key) {
  // A size above 1 means something follows the opening brace, so a comma is due. This relies on
  // `out` starting as exactly "{" and on each key being followed by its value.
  if (out.size() > 1) out += ',';
  base::append_json_string(out, key);
  out += ':';
}

void append_optional(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    base::append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_optional(std::string& out, const std::optional<std::uint32_t>& value) {
  if (!value) {
    out += "null";
    return;
  }
  // A 32-bit value has at most ten digits, so the conversion cannot run out of room and its error
  // code is not looked at.
  char buffer[16];
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *value).ptr);
}

void append_optional(std::string& out, const std::optional<float>& value) {
  // JSON has no notation for infinity or NaN, so they are written as null, like an absent value.
  if (!value || !std::isfinite(*value)) {
    out += "null";
    return;
  }
  char buffer[32];
  // The overload for float picks the shortest digits for the 32-bit value: 2.8f gives 2.8, where
  // widening to double first would give 2.79999995 and more digits.
  out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, *value).ptr);
}

bool file_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

errors::ImagingError not_found(std::string text) {
  return errors::ImagingError{base::IoError{std::make_error_code(std::errc::no_such_file_or_directory), std::move(text)}};
}

}  // namespace

// The keys are listed by hand, so a field added to the struct appears in the text only once it is
// added here too, at its place in the declaration order.
std::string to_json(const RawMetadata& m) {
  std::string out = "{";
  append_key(out, "camera_make");
  base::append_json_string(out, m.camera_make);
  append_key(out, "camera_make_clean");
  base::append_json_string(out, m.camera_make_clean);
  append_key(out, "camera_model");
  base::append_json_string(out, m.camera_model);
  append_key(out, "camera_model_clean");
  base::append_json_string(out, m.camera_model_clean);
  append_key(out, "camera_serial");
  append_optional(out, m.camera_serial);
  append_key(out, "capture_time");
  append_optional(out, m.capture_time);
  append_key(out, "lens_model");
  append_optional(out, m.lens_model);
  append_key(out, "iso");
  append_optional(out, m.iso);
  append_key(out, "aperture");
  append_optional(out, m.aperture);
  append_key(out, "shutter_seconds");
  append_optional(out, m.shutter_seconds);
  append_key(out, "white_balance_kelvin");
  append_optional(out, m.white_balance_kelvin);
  out += '}';
  return out;
}

RawMetadata record_from(const ExifFields& fields) {
  RawMetadata m;
  m.camera_make = std::string(fields.make ? trim_white_space(*fields.make) : std::string_view());
  m.camera_make_clean = m.camera_make;
  m.camera_model = std::string(fields.model ? trim_white_space(*fields.model) : std::string_view());
  m.camera_model_clean = m.camera_model;
  m.camera_serial = fields.camera_serial;
  m.capture_time = fields.capture_time;
  m.lens_model = fields.lens_model;
  m.iso = fields.iso;
  m.aperture = fields.aperture;
  m.shutter_seconds = fields.shutter_seconds;
  return m;
}

base::Result<RawMetadata, errors::ImagingError> extract_raw_metadata(const std::filesystem::path& path) {
  const std::string shown = base::display_path(path);
  LF_DEBUG(k_target, "extracting metadata from " + shown);
  if (!file_exists(path)) return base::fail(not_found("RAW file not found: " + shown));

  // Stays empty until some EXIF parses. This tells a file without readable EXIF, which is an
  // error, from one whose EXIF lacks the wanted tags, which still gives a record.
  std::optional<ExifRaw> raw;
  // A successful whole-file read ends the search even if tags are missing from it; the embedded
  // blocks are a fallback, not a supplement.
  if (const auto whole = exif::read_container_file(path)) {
    raw = ExifRaw::from_exif(*whole);
  } else if (const auto inspection = embedded_preview::inspect_raw_metadata(path); !inspection) {
    LF_WARN(k_target, "EXIF: cannot locate EXIF in " + shown + ": " + inspection.error().message());
  } else {
    for (const auto& blob : inspection->exif_blobs) {
      // A block is either a bare TIFF structure or a container with the EXIF inside, and each form
      // needs its own parser.
      const auto parsed = blob.form == embedded_preview::ExifBlobForm::Tiff
                              ? exif::parse_tiff(std::span<const std::uint8_t>(blob.bytes))
                              : exif::read_container(std::span<const std::uint8_t>(blob.bytes));
      if (!parsed) {
        LF_WARN(k_target, "EXIF: embedded block in " + shown + " did not parse: " + parsed.error().message());
        // One unreadable block does not spoil the others.
        continue;
      }
      const ExifRaw found = ExifRaw::from_exif(*parsed);
      // If the first block has a make and the second has a make and an ISO, the result takes the
      // make from the first and the ISO from the second.
      if (raw) {
        raw->merge(found);
      } else {
        raw = found;
      }
    }
  }
  if (!raw) return base::fail(errors::ImagingError{errors::ImagingError::RawMetadataExtraction{"no readable EXIF in " + shown}});

  RawMetadata record = record_from(raw->finish());
  // A missing make or model is logged but does not fail the read; the record goes out with "" in
  // its place.
  if (record.camera_make.empty() || record.camera_model.empty()) {
    LF_WARN(k_target, std::string("EXIF has no camera make/model (make present: ") +
                          (record.camera_make.empty() ? "false" : "true") +
                          ", model present: " + (record.camera_model.empty() ? "false" : "true") + ")");
  }
  return record;
}

base::Result<RawMetadata, errors::ImagingError> extract_jpeg_metadata(const std::filesystem::path& path) {
  const std::string shown = base::display_path(path);
  LF_DEBUG(k_target, "extracting JPEG metadata from " + shown);
  if (!file_exists(path)) return base::fail(not_found("Image file not found: " + shown));

  // Both failure branches below leave these fields absent, and the shared return then builds the
  // empty record from them.
  ExifFields fields;
  if (auto file = FileSource::open(path); !file) {
    LF_WARN(k_target, "EXIF: cannot open " + shown + ": " + exif::read_error(file.error()).message());
  } else if (const auto parsed = exif::read_container(*file); !parsed) {
    LF_WARN(k_target, "EXIF: parse failed for " + shown + ": " + parsed.error().message());
  } else {
    fields = ExifRaw::from_exif(*parsed).finish();
  }
  return record_from(fields);
}

}  // namespace imaging::media::raw_decode
