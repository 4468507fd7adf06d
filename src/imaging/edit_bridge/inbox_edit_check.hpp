#pragma once
// Whether the bytes of an inbox file are an edit the bridge can take: a
// whole image of the format its name gives (JPEG, PNG or WebP) that decodes
// within the decoders' limits. A file the editor is still writing, a file
// that only carries an image's name, and a header claiming more pixels than
// may be decoded are all refused here, before anything is copied.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/image_decode.hpp"

namespace imaging::edit_bridge::inbox_edit {

/// The format of an edit named `path`: JPEG, PNG or WebP by its extension
/// (ASCII case ignored); none for any other name.
std::optional<media::ImageFormat> edit_format_for(const std::filesystem::path& path);

struct CheckedEdit {
  media::Size size;  // as stored
  /// The decoded pixels of a PNG or WebP edit, which is kept as a JPEG;
  /// none for a JPEG, which is kept as it is.
  std::optional<media::Image> pixels;
};

/// Decodes all of `bytes` as `format` (JPEG, PNG or WebP). Refused from the
/// header: full-size pixels beyond what the decoders allow. Refused from
/// the structure: data that ends before the format's end (a JPEG's
/// end-of-image marker, a PNG's IEND chunk, the size a WebP gives itself).
/// A JPEG's scans are then decoded at one eighth of its size, a PNG or WebP
/// in full. The error says why the bytes are not taken. Never reads outside
/// `bytes`.
base::Result<CheckedEdit, std::string> check_edit_bytes(std::span<const std::uint8_t> bytes,
                                                        media::ImageFormat format);

}  // namespace imaging::edit_bridge::inbox_edit
