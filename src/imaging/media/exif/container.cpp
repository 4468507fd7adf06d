#include "imaging/media/exif/container.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "imaging/media/embedded_preview/bmff.hpp"
#include "imaging/media/exif/buffered_file.hpp"
#include "imaging/media/exif/tiff_reader.hpp"

namespace imaging::media::exif {
namespace {

using embedded_preview::be16;
using embedded_preview::be32;
using embedded_preview::be64;
using embedded_preview::ByteOrder;
using embedded_preview::load_u32;
using embedded_preview::bounded::BoundedSource;
using embedded_preview::bounded::SliceSource;

// An EXIF block far larger than any camera writes; the bytes are read into
// memory, so this is the most one file can make the reader hold.
constexpr std::uint64_t k_max_block = 16'777'216;

constexpr std::string_view k_exif_prefix{"Exif\0\0", 6};

base::Failure<ExifError> error(std::string text) { return base::fail(ExifError{std::move(text)}); }

base::Result<Exif, ExifError> parse_block(const BoundedSource& source, std::uint64_t offset, std::uint64_t length) {
  auto block = source.read_at(offset, length, k_max_block);
  if (!block) return base::fail(read_error(block.error()));
  return parse_tiff(std::span<const std::uint8_t>(*block));
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Segments up to the first scan; the EXIF is the APP1 segment that begins
// with "Exif\0\0".
base::Result<Exif, ExifError> read_jpeg(const BoundedSource& source) {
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
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9 || marker == 0xDA) return error("no EXIF data found");
    if (!source.read_into(pos, length_bytes, 2)) return error("truncated JPEG");
    const std::uint16_t length = be16(length_bytes.data());
    if (length < 2) return error("invalid JPEG segment length");
    if (marker == 0xE1 && length >= 2 + prefix.size() && source.read_into(pos + 2, prefix, prefix.size()) &&
        starts_with(prefix, k_exif_prefix)) {
      return parse_block(source, pos + 2 + prefix.size(), length - 2 - prefix.size());
    }
    pos += length;
  }
}

// Chunks up to IEND; the EXIF is the eXIf chunk.
base::Result<Exif, ExifError> read_png(const BoundedSource& source) {
  std::uint64_t pos = 8;
  std::array<std::uint8_t, 8> head{};
  for (;;) {
    if (!source.read_into(pos, head, 8)) return error("truncated PNG");
    const std::uint64_t length = be32(head.data());
    const std::string_view kind(reinterpret_cast<const char*>(head.data() + 4), 4);
    if (length > 0x7FFF'FFFF) return error("invalid PNG chunk length");
    if (kind == "eXIf") return parse_block(source, pos + 8, length);
    if (kind == "IEND") return error("no EXIF data found");
    pos += 8 + length + 4;  // the chunk's data, then its CRC
  }
}

// RIFF chunks after the form type; the EXIF is the "EXIF" chunk, with or
// without the JPEG-style prefix some writers leave in it.
base::Result<Exif, ExifError> read_webp(const BoundedSource& source) {
  std::array<std::uint8_t, 8> head{};
  if (!source.read_into(4, std::span(head.data(), 4), 4)) return error("truncated WebP");
  const std::uint64_t riff_end = std::min<std::uint64_t>(8 + std::uint64_t{load_u32(head.data(), ByteOrder::Little)},
                                                         source.len());
  std::uint64_t pos = 12;
  while (pos + 8 <= riff_end) {
    if (!source.read_into(pos, head, 8)) return error("truncated WebP");
    const std::uint64_t length = load_u32(head.data() + 4, ByteOrder::Little);
    if (std::string_view(reinterpret_cast<const char*>(head.data()), 4) == "EXIF") {
      std::uint64_t start = pos + 8, size = length;
      std::array<std::uint8_t, 6> prefix{};
      if (size >= prefix.size() && source.read_into(start, prefix, prefix.size()) &&
          starts_with(prefix, k_exif_prefix)) {
        start += prefix.size();
        size -= prefix.size();
      }
      return parse_block(source, start, size);
    }
    pos += 8 + length + (length & 1);  // chunks are padded to an even length
  }
  return error("no EXIF data found");
}

bool is_heif_brand(std::string_view brand) {
  for (const std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}) {
    if (brand == known) return true;
  }
  return false;
}

// The ftyp box: its major brand, then its compatible brands after a 4-byte
// minor version.
bool is_heif(const BoundedSource& source, const std::array<std::uint8_t, 12>& head) {
  if (std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  if (is_heif_brand(std::string_view(reinterpret_cast<const char*>(head.data() + 8), 4))) return true;
  const std::uint64_t size = std::min<std::uint64_t>(be32(head.data()), 256);
  if (size < 16) return false;
  const auto box = source.read_at(0, size, 256);
  if (!box) return false;
  for (std::size_t at = 16; at + 4 <= box->size(); at += 4) {
    if (is_heif_brand(std::string_view(reinterpret_cast<const char*>(box->data() + at), 4))) return true;
  }
  return false;
}

// A big-endian unsigned integer of 0, 4 or 8 bytes, as the item location box
// sizes its fields.
std::optional<std::uint64_t> sized_field(std::span<const std::uint8_t> bytes, std::size_t& at, unsigned size) {
  if (size != 0 && size != 4 && size != 8) return std::nullopt;
  if (bytes.size() - at < size) return std::nullopt;
  std::uint64_t value = size == 4 ? be32(bytes.data() + at) : size == 8 ? be64(bytes.data() + at) : 0;
  at += size;
  return value;
}

std::optional<std::uint32_t> item_id(std::span<const std::uint8_t> bytes, std::size_t& at, bool wide) {
  const std::size_t size = wide ? 4 : 2;
  if (bytes.size() - at < size) return std::nullopt;
  const std::uint32_t id = wide ? be32(bytes.data() + at) : be16(bytes.data() + at);
  at += size;
  return id;
}

// The id of the first item of type "Exif" in an item information box.
std::optional<std::uint32_t> exif_item(const BoundedSource& source, const embedded_preview::bmff::BoxHdr& iinf,
                                       std::uint32_t& budget) {
  const std::uint64_t header = std::min<std::uint64_t>(iinf.end - iinf.payload_start, 8);
  const auto head = source.read_at(iinf.payload_start, header, 8);
  if (!head || head->size() < 6) return std::nullopt;
  const std::uint64_t entries_start = iinf.payload_start + ((*head)[0] == 0 ? 6 : 8);
  const auto infes = embedded_preview::bmff::list_boxes(source, entries_start, iinf.end, budget, false);
  if (!infes) return std::nullopt;
  for (const auto& infe : *infes) {
    if (std::memcmp(infe.box_type.data(), "infe", 4) != 0) continue;
    const auto body = source.read_at(infe.payload_start, std::min<std::uint64_t>(infe.end - infe.payload_start, 16), 16);
    if (!body || body->size() < 4) continue;
    const std::uint8_t version = (*body)[0];
    if (version < 2) continue;  // older entries carry no item type
    std::size_t at = 4;
    const auto id = item_id(*body, at, version >= 3);
    at += 2;  // protection index
    if (!id || body->size() < at + 4) continue;
    if (std::memcmp(body->data() + at, "Exif", 4) == 0) return id;
  }
  return std::nullopt;
}

struct Extent {
  std::uint64_t offset;
  std::uint64_t length;
};

// Where the item's bytes lie in the file, from the item location box.
std::optional<Extent> item_extent(const BoundedSource& source, const embedded_preview::bmff::BoxHdr& iloc,
                                  std::uint32_t item) {
  const auto body = source.read_at(iloc.payload_start, iloc.end - iloc.payload_start, k_max_block);
  if (!body || body->size() < 8) return std::nullopt;
  const std::span<const std::uint8_t> b(*body);
  const std::uint8_t version = b[0];
  if (version > 2) return std::nullopt;
  const unsigned offset_size = b[4] >> 4, length_size = b[4] & 15, base_size = b[5] >> 4;
  const unsigned index_size = version >= 1 ? b[5] & 15 : 0;
  std::size_t at = 6;
  const auto count = item_id(b, at, version == 2);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto id = item_id(b, at, version == 2);
    if (!id) return std::nullopt;
    unsigned method = 0;
    if (version >= 1) {
      if (b.size() - at < 2) return std::nullopt;
      method = be16(b.data() + at) & 15;
      at += 2;
    }
    if (b.size() - at < 2) return std::nullopt;
    at += 2;  // data reference index
    const auto base = sized_field(b, at, base_size);
    if (!base || b.size() - at < 2) return std::nullopt;
    const std::uint16_t extents = be16(b.data() + at);
    at += 2;
    std::optional<Extent> first;
    for (std::uint16_t k = 0; k < extents; ++k) {
      if (index_size != 0 && !sized_field(b, at, index_size)) return std::nullopt;
      const auto offset = sized_field(b, at, offset_size);
      const auto length = sized_field(b, at, length_size);
      if (!offset || !length) return std::nullopt;
      if (k == 0) first = Extent{*offset, *length};
    }
    if (*id != item) continue;
    // Only items stored at file offsets, in one piece, as cameras and
    // phones write their EXIF.
    if (method != 0 || extents != 1 || *base > UINT64_MAX - first->offset) return std::nullopt;
    return Extent{*base + first->offset, first->length};
  }
  return std::nullopt;
}

// The Exif item of the meta box: a 4-byte offset to the TIFF header, then the
// TIFF structure.
base::Result<Exif, ExifError> read_heif(const BoundedSource& source) {
  std::uint32_t budget = embedded_preview::bmff::k_box_budget;
  const auto top = embedded_preview::bmff::list_boxes(source, 0, source.len(), budget, true);
  if (!top) return error("invalid HEIF box structure");
  const auto meta = std::find_if(top->begin(), top->end(),
                                 [](const auto& b) { return std::memcmp(b.box_type.data(), "meta", 4) == 0; });
  if (meta == top->end() || meta->end - meta->payload_start < 4) return error("no EXIF data found");
  const auto boxes = embedded_preview::bmff::list_boxes(source, meta->payload_start + 4, meta->end, budget, false);
  if (!boxes) return error("invalid HEIF box structure");
  const auto child = [&](const char* type) -> const embedded_preview::bmff::BoxHdr* {
    const auto it = std::find_if(boxes->begin(), boxes->end(),
                                 [&](const auto& b) { return std::memcmp(b.box_type.data(), type, 4) == 0; });
    return it == boxes->end() ? nullptr : &*it;
  };
  const auto* iinf = child("iinf");
  const auto* iloc = child("iloc");
  if (!iinf || !iloc) return error("no EXIF data found");
  const auto item = exif_item(source, *iinf, budget);
  if (!item) return error("no EXIF data found");
  const auto extent = item_extent(source, *iloc, *item);
  if (!extent || extent->length < 4) return error("invalid HEIF Exif item");
  std::array<std::uint8_t, 4> skip{};
  if (!source.read_into(extent->offset, skip, 4)) return error("invalid HEIF Exif item");
  const std::uint64_t tiff_offset = be32(skip.data());
  if (tiff_offset > extent->length - 4) return error("invalid HEIF Exif item");
  return parse_block(source, extent->offset + 4 + tiff_offset, extent->length - 4 - tiff_offset);
}

}  // namespace

base::Result<Exif, ExifError> read_container(const BoundedSource& source) {
  std::array<std::uint8_t, 12> head{};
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
  if (n == 12 && starts_with(first, "RIFF") && std::memcmp(head.data() + 8, "WEBP", 4) == 0) return read_webp(source);
  if (n == 12 && is_heif(source, head)) return read_heif(source);
  return error("unknown image format");
}

base::Result<Exif, ExifError> read_container(std::span<const std::uint8_t> bytes) {
  return read_container(SliceSource(bytes));
}

base::Result<Exif, ExifError> read_container_file(const std::filesystem::path& path) {
  auto file = BufferedFile::open(path);
  if (!file) return base::fail(read_error(file.error()));
  return read_container(*file);
}

}  // namespace imaging::media::exif
