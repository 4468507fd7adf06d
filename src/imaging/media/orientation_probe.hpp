#pragma once
// A minimal reader of the EXIF orientation (tag 274 of the primary image)
// from a JPEG's Exif APP1 segment or a TIFF-structured file. It stands in
// until the full EXIF reader is wired in through `PreviewSource`.
#include <cstdint>
#include <filesystem>
#include <span>

namespace imaging::media {

/// The orientation 1..8 recorded in `bytes` (the start of a JPEG or TIFF
/// file); 1 when there is none, it is out of range, or the bytes are damaged.
std::uint8_t probe_orientation(std::span<const std::uint8_t> bytes);

/// `probe_orientation` over the start of the file at `path`; 1 when the file
/// cannot be read.
std::uint8_t probe_file_orientation(const std::filesystem::path& path);

}  // namespace imaging::media
