/*
 * Recognises a photo's container by its first bytes and hands the source to the matching reader.
 * The JPEG, PNG and WebP readers step from header to header without loading whole payloads, and
 * pass the byte range of the first EXIF they meet to parse_tiff_block; the result of that parse is
 * final, even when it fails. A TIFF file goes to parse_tiff as it is, and HEIF has its own reader.
 */
#include "imaging/media/exif/container.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/exif/heif_reader.hpp"
#include "imaging/media/exif/tiff_reader.hpp"

namespace imaging::media::exif {
namespace {

// The length is given because the literal holds NULs, at which the plain constructor would stop
// after 4 characters.
constexpr std::string_view k_exif_prefix{"Exif\0\0", 6};

base::Failure<ExifError> error(std::string text) { return base::fail(ExifError{std::move(text)}); }

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Segments up to the first scan; the EXIF is the APP1 segment that begins
// with "Exif\0\0".
base::Result<Exif, ExifError> read_jpeg(const ByteSource& source) {
  // Starts after the two SOI bytes that read_container matched; each round begins with pos on a
  // marker's 0xFF.
  std::uint64_t pos = 2;
  std::array<std::uint8_t, 1> byte{};
  std::array<std::uint8_t, 2> length_bytes{};
  std::array<std::uint8_t, 6> prefix{};
  for (;;) {
    if (!source.read_into(pos, byte, 1)) return error("truncated JPEG");
    if (byte[0] != 0xFF) return error("invalid JPEG marker");
    // Any number of fill bytes may precede a marker.
    do {
      ++pos;
      if (!source.read_into(pos, byte, 1)) return error("truncated JPEG");
    } while (byte[0] == 0xFF);
    const std::uint8_t marker = byte[0];
    ++pos;
    // These markers stand alone, with no length field, so the next marker follows at once.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9 || marker == 0xDA) return error("no EXIF data found");
    if (!source.read_into(pos, length_bytes, 2)) return error("truncated JPEG");
    const std::uint16_t length = ByteReader(length_bytes, ByteOrder::Big).u16().value_or(0);
    if (length < 2) return error("invalid JPEG segment length");
    // The length counts its own 2 bytes, so with 100 the TIFF data starts at pos + 8 and has 92
    // bytes. An APP1 segment with another prefix, such as XMP, is skipped like the rest.
    if (marker == 0xE1 && length >= 2 + prefix.size() && source.read_into(pos + 2, prefix, prefix.size()) &&
        starts_with(prefix, k_exif_prefix)) {
      return parse_tiff_block(source, pos + 2 + prefix.size(), length - 2 - prefix.size());
    }
    pos += length;
  }
}

// Chunks up to IEND; the EXIF is the eXIf chunk.
base::Result<Exif, ExifError> read_png(const ByteSource& source) {
  std::uint64_t pos = 8;
  std::array<std::uint8_t, 8> head{};
  for (;;) {
    if (!source.read_into(pos, head, 8)) return error("truncated PNG");
    const std::uint64_t length = ByteReader(head, ByteOrder::Big).u32().value_or(0);
    const std::string_view kind(reinterpret_cast<const char*>(head.data() + 4), 4);
    if (length > 0x7FFF'FFFF) return error("invalid PNG chunk length");
    if (kind == "eXIf") return parse_tiff_block(source, pos + 8, length);
    if (kind == "IEND") return error("no EXIF data found");
    // A 13-byte chunk at 8 moves pos to 33.
    pos += 8 + length + 4;  // the chunk's data, then its CRC
  }
}

// RIFF chunks after the form type; the EXIF is the "EXIF" chunk, with or
// without the JPEG-style prefix some writers leave in it.
base::Result<Exif, ExifError> read_webp(const ByteSource& source) {
  std::array<std::uint8_t, 8> head{};
  if (!source.read_into(4, std::span(head.data(), 4), 4)) return error("truncated WebP");
  const std::uint64_t riff_size = ByteReader(head, ByteOrder::Little).u32().value_or(0);
  // The RIFF size counts from byte 8; a size larger than the source is cut to what is there.
  const std::uint64_t riff_end = std::min<std::uint64_t>(8 + riff_size, source.len());
  std::uint64_t pos = 12;
  while (pos + 8 <= riff_end) {
    if (!source.read_into(pos, head, 8)) return error("truncated WebP");
    ByteReader in(head, ByteOrder::Little);
    in.skip(4);
    const std::uint64_t length = in.u32().value_or(0);
    if (std::string_view(reinterpret_cast<const char*>(head.data()), 4) == "EXIF") {
      std::uint64_t start = pos + 8, size = length;
      std::array<std::uint8_t, 6> prefix{};
      // With the prefix, 106 bytes become 100 and the start moves on by 6, because TIFF offsets
      // count from the byte order mark.
      if (size >= prefix.size() && source.read_into(start, prefix, prefix.size()) &&
          starts_with(prefix, k_exif_prefix)) {
        start += prefix.size();
        size -= prefix.size();
      }
      return parse_tiff_block(source, start, size);
    }
    pos += 8 + length + (length & 1);  // chunks are padded to an even length
  }
  return error("no EXIF data found");
}

}  // namespace

base::Result<Exif, ExifError> read_container(const ByteSource& source) {
  std::array<std::uint8_t, 12> head{};
  // A source shorter than 12 bytes is still tested against the shorter signatures; starts_with
  // compares sizes first, so the zeros left in head are not matched.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(source.len(), head.size()));
  if (auto ok = source.read_into(0, std::span(head.data(), n), head.size()); !ok) {
    return base::fail(read_error(ok.error()));
  }
  const std::span<const std::uint8_t> first(head.data(), n);
  if (starts_with(first, "\xFF\xD8")) return read_jpeg(source);
  if (starts_with(first, std::string_view("II*\0", 4)) || starts_with(first, std::string_view("MM\0*", 4))) {
    return parse_tiff(source);
  }
  if (starts_with(first, std::string_view("\x89PNG\r\n\x1a\n", 8))) return read_png(source);
  // This test and the HEIF one look at bytes 8 to 11 of head directly, hence the demand for all
  // 12.
  if (n == 12 && starts_with(first, "RIFF") && std::memcmp(head.data() + 8, "WEBP", 4) == 0) return read_webp(source);
  if (n == 12 && is_heif(source, head)) return read_heif(source);
  return error("unknown image format");
}

base::Result<Exif, ExifError> read_container(std::span<const std::uint8_t> bytes) {
  return read_container(SliceSource(bytes));
}

base::Result<Exif, ExifError> read_container_file(const std::filesystem::path& path) {
  auto file = FileSource::open(path);
  if (!file) return base::fail(read_error(file.error()));
  return read_container(*file);
}

}  // namespace imaging::media::exif
