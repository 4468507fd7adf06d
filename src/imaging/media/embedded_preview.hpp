#pragma once
// Finds the JPEG renderings and EXIF blocks a camera embeds in its RAW files
// (Fujifilm RAF, Canon CR3, and the TIFF family: CR2, NEF, ARW, DNG, PEF, ORF,
// RW2) without decoding sensor data. Every byte is read through a
// `ByteSource`, so a damaged or hostile file can neither make it read outside the
// file nor allocate more than one read's cap.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/embedded_preview/types.hpp"

namespace imaging::media::embedded_preview {

/// Most previews one inspection returns.
inline constexpr std::size_t k_max_previews = 8;
/// Largest candidate accepted, and the cap of `read_preview_bytes`.
inline constexpr std::uint64_t k_max_candidate_bytes = 67'108'864;

/// The validated previews, best first, and the orientation. Fails with
/// `RawDecode` on an unrecognised or damaged container, `FileIo` when the
/// file cannot be opened or read.
base::Result<ContainerInspection, errors::ImagingError> inspect_raw(const std::filesystem::path& path);

/// The EXIF blocks in the order found, and the orientation; no previews.
base::Result<ContainerInspection, errors::ImagingError> inspect_raw_metadata(const std::filesystem::path& path);

/// The bytes of one preview, read in one go (at most 64 MiB).
base::Result<std::vector<std::uint8_t>, errors::ImagingError> read_preview_bytes(const std::filesystem::path& path,
                                                                                 const EmbeddedJpeg& candidate);

/// Recognises the container by its first bytes and inspects it, for a
/// metadata request when `for_metadata`, else for a preview request.
base::Result<ContainerInspection, errors::ImagingError> inspect_source(const ByteSource& source, bool for_metadata);

/// Keeps the candidates that hold a JPEG stream with a usable frame header
/// (8-bit baseline, extended or progressive Huffman, each side 1..16384, at
/// most 200,000,000 pixels), largest area first, then longest; ties keep
/// discovery order; at most 8.
std::vector<EmbeddedJpeg> probe_previews(const ByteSource& source, std::span<const JpegLoc> candidates);

/// The first min(length, 16 MiB) bytes of an ORF or RW2 file with the magic
/// rewritten to the standard 42, so an EXIF reader takes them as plain TIFF.
base::Result<std::vector<std::uint8_t>, errors::ImagingError> standard_tiff_prefix(const ByteSource& source);

}  // namespace imaging::media::embedded_preview
