#pragma once
// Decoding a rendered image file with the library of the format its
// extension names.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "base/result.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::media {

enum class ImageFormat : std::uint8_t { Jpeg, Png, Webp, Tiff, Bmp, Gif };

/// The format a rendered-image extension names (ASCII case ignored), or none.
std::optional<ImageFormat> format_for_path(const std::filesystem::path& path);

/// Decodes `bytes` as `format` into 8-bit RGB, or RGBA when the file has
/// transparency. Only JPEG honours `minimum` (see `jpeg::decode`); other
/// formats decode at full size. Refuses images whose full-size pixels would
/// need more than 512 MiB, a JPEG so even when `minimum` asks for less. The
/// error is the library's text.
base::Result<jpeg::Decoded, std::string> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format,
                                                      const jpeg::MinimumSize& minimum = {});

}  // namespace imaging::media
