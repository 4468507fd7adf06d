/*
 * Tells RAF, CR3 and TIFF-style RAW files apart by their first bytes and gathers either their JPEG
 * previews or their EXIF blocks, with the orientation in both cases. The path-based inspections
 * open a source and hand it to inspect_source, which picks one inspector. For a preview request
 * the inspector passes unchecked byte ranges to probe_previews; for a metadata request it returns
 * blocks of bytes instead. read_preview_bytes is a later step that opens the file again and reads
 * one chosen range.
 */
#include "imaging/media/embedded_preview.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/embedded_preview/bmff.hpp"
#include "imaging/media/embedded_preview/tiff.hpp"
#include "imaging/media/exif/container.hpp"

namespace imaging::media::embedded_preview {
namespace {

// The CR3 test reaches byte 11, and 16 sniffed bytes cover the longest signature, the 15
// characters of the RAF one.
constexpr std::uint64_t k_min_container = 12;
constexpr std::uint64_t k_sniff_cap = 16;
constexpr std::uint64_t k_raf_header = 92;
// Where the RAF header gives the embedded JPEG's offset, then its length.
constexpr std::uint64_t k_raf_jpeg_pointer = 84;
constexpr std::uint64_t k_exif_block_cap = 1'048'576;
constexpr std::uint64_t k_tiff_prefix_cap = 16'777'216;

base::Failure<errors::ImagingError> raw_decode(std::string detail) {
  return base::fail(errors::ImagingError{errors::ImagingError::RawDecode{std::move(detail)}});
}

// The length test comes first, so a head too short for the text gives false and memcmp stays
// within the span.
bool bytes_are(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view text) {
  return bytes.size() >= at + text.size() && std::memcmp(bytes.data() + at, text.data(), text.size()) == 0;
}

base::Result<ContainerInspection, errors::ImagingError> inspect_raf(const ByteSource& source, bool for_metadata) {
  const auto header = source.read_at(0, k_raf_header, k_raf_header);
  if (!header) return base::fail(header.error());
  ByteReader in(*header, ByteOrder::Big);
  in.seek(k_raf_jpeg_pointer);
  const std::uint64_t offset = in.u32().value_or(0);
  const std::uint64_t length = in.u32().value_or(0);
  ContainerInspection out;
  // Having no embedded JPEG is a valid result: empty lists and orientation 1, not an error.
  if (length == 0) return out;
  // Both values come from 32-bit fields, so the 64-bit sum cannot wrap.
  if (offset + length > source.len()) return raw_decode("RAF JPEG range runs past the end of the file");
  // A preview request needs this read too, because the orientation comes from the JPEG's own EXIF.
  auto start = source.read_at(offset, std::min(length, k_exif_block_cap), k_exif_block_cap);
  if (!start) return base::fail(std::move(start).error());
  if (const auto exif = exif::read_container(std::span<const std::uint8_t>(*start))) {
    out.orientation = exif::orientation(*exif).value_or(1);
  }
  // The candidate keeps the full length although only the start was read: for a 3,000,000-byte
  // JPEG, start holds 1,048,576 bytes and the candidate still spans 3,000,000.
  const JpegLoc candidate{offset, length};
  if (for_metadata) {
    out.exif_blobs.push_back({ExifBlobForm::Container, std::move(start).value()});
  } else {
    out.previews = probe_previews(source, std::span(&candidate, 1));
  }
  return out;
}

base::Result<ContainerInspection, errors::ImagingError> inspect_tiff(const ByteSource& source, bool for_metadata) {
  auto walked = tiff::scan(source);
  if (!walked) return base::fail(std::move(walked).error());
  ContainerInspection out;
  out.orientation = walked->orientation;
  if (!for_metadata) {
    out.previews = probe_previews(source, walked->candidates);
    return out;
  }
  // Only the variants with their own magic number get a rewritten prefix; a standard file yields
  // no Tiff block here, just the jpg_from_raw start if there is one.
  if (walked->variant != tiff::Variant::Standard) {
    auto prefix = standard_tiff_prefix(source);
    if (!prefix) return base::fail(std::move(prefix).error());
    out.exif_blobs.push_back({ExifBlobForm::Tiff, std::move(prefix).value()});
  }
  if (const auto& loc = walked->jpg_from_raw) {
    // A failed read drops just this block, while a failed prefix read above fails the whole
    // inspection.
    if (auto bytes = source.read_at(loc->offset, std::min(loc->length, k_exif_block_cap), k_exif_block_cap)) {
      out.exif_blobs.push_back({ExifBlobForm::Container, std::move(bytes).value()});
    }
  }
  return out;
}

base::Result<ContainerInspection, errors::ImagingError> inspect_cr3(const ByteSource& source, bool for_metadata) {
  auto walked = bmff::scan(source);
  if (!walked) return base::fail(std::move(walked).error());
  ContainerInspection out;
  out.orientation = walked->orientation;
  if (for_metadata) {
    out.exif_blobs = std::move(walked->exif_blobs);
  } else {
    out.previews = probe_previews(source, walked->candidates);
  }
  return out;
}

base::Result<ContainerInspection, errors::ImagingError> inspect_path(const std::filesystem::path& path, bool for_metadata) {
  const auto source = FileSource::open(path);
  if (!source) return base::fail(source.error());
  return inspect_source(*source, for_metadata);
}

}  // namespace

base::Result<ContainerInspection, errors::ImagingError> inspect_source(const ByteSource& source, bool for_metadata) {
  if (source.len() < k_min_container) return raw_decode("file too small to be a RAW container");
  const auto head = source.read_at(0, std::min(source.len(), k_sniff_cap), k_sniff_cap);
  if (!head) return base::fail(head.error());
  const std::span<const std::uint8_t> first(*head);
  if (bytes_are(first, 0, "FUJIFILMCCD-RAW")) return inspect_raf(source, for_metadata);
  if (bytes_are(first, 4, "ftyp") && bytes_are(first, 8, "crx ")) return inspect_cr3(source, for_metadata);
  if (tiff::parse_header(first)) return inspect_tiff(source, for_metadata);
  return raw_decode("unrecognised RAW container");
}

base::Result<ContainerInspection, errors::ImagingError> inspect_raw(const std::filesystem::path& path) {
  return inspect_path(path, false);
}

base::Result<ContainerInspection, errors::ImagingError> inspect_raw_metadata(const std::filesystem::path& path) {
  return inspect_path(path, true);
}

// The range is used as given, so the candidate has to come from an inspection of the same file;
// its offset counts from the file's start.
base::Result<std::vector<std::uint8_t>, errors::ImagingError> read_preview_bytes(const std::filesystem::path& path,
                                                                                 const EmbeddedJpeg& candidate) {
  const auto source = FileSource::open(path);
  if (!source) return base::fail(source.error());
  return source->read_at(candidate.offset, candidate.length, k_max_candidate_bytes);
}

base::Result<std::vector<std::uint8_t>, errors::ImagingError> standard_tiff_prefix(const ByteSource& source) {
  auto prefix = source.read_at(0, std::min(source.len(), k_tiff_prefix_cap), k_tiff_prefix_cap);
  if (!prefix) return prefix;
  auto& bytes = prefix.value();
  // Only bytes 2 and 3 change, so offsets inside the structure keep their meaning. A little-endian
  // file starting 49 49 52 4F becomes 49 49 2A 00; a big-endian one gets 00 2A.
  if (bytes.size() >= 4) {
    const bool little = bytes[0] == 'I';
    bytes[2] = little ? 0x2A : 0x00;
    bytes[3] = little ? 0x00 : 0x2A;
  }
  return prefix;
}

}  // namespace imaging::media::embedded_preview
