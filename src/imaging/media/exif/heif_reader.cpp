#include "imaging/media/exif/heif_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/embedded_preview/bmff.hpp"
#include "imaging/media/exif/tiff_reader.hpp"

namespace imaging::media::exif {
namespace {

using embedded_preview::bmff::BoxHdr;

// The item location box of an image with many tiles stays far below this.
constexpr std::uint64_t k_max_iloc = 16'777'216;

base::Failure<ExifError> error(std::string text) { return base::fail(ExifError{std::move(text)}); }

bool is_heif_brand(std::string_view brand) {
  for (const std::string_view known : {"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1", "avif"}) {
    if (brand == known) return true;
  }
  return false;
}

// A field of 0, 4 or 8 bytes, as the item location box sizes its fields.
std::optional<std::uint64_t> sized_field(ByteReader& in, unsigned size) {
  if (size != 0 && size != 4 && size != 8) return std::nullopt;
  return in.uint(size);
}

// An item id: 2 bytes, or 4 in the wider form of newer box versions.
std::optional<std::uint32_t> item_id(ByteReader& in, bool wide) {
  if (wide) return in.u32();
  return in.u16();
}

// The id of the first item of type "Exif" in an item information box.
std::optional<std::uint32_t> exif_item(const ByteSource& source, const BoxHdr& iinf, std::uint32_t& budget) {
  const std::uint64_t header = std::min<std::uint64_t>(iinf.end - iinf.payload_start, 8);
  const auto head = source.read_at(iinf.payload_start, header, 8);
  if (!head || head->size() < 6) return std::nullopt;
  // Version 0 counts its entries in 2 bytes, later versions in 4.
  const std::uint64_t entries_start = iinf.payload_start + ((*head)[0] == 0 ? 6 : 8);
  const auto infes = embedded_preview::bmff::list_boxes(source, entries_start, iinf.end, budget, false);
  if (!infes) return std::nullopt;
  for (const auto& infe : *infes) {
    if (std::memcmp(infe.box_type.data(), "infe", 4) != 0) continue;
    const auto body = source.read_at(infe.payload_start, std::min<std::uint64_t>(infe.end - infe.payload_start, 16), 16);
    if (!body) continue;
    // Version and flags, the item id, the protection index, the item type.
    ByteReader in(*body, ByteOrder::Big);
    const auto version = in.u8();
    if (!version || *version < 2 || !in.skip(3)) continue;  // older entries carry no item type
    const auto id = item_id(in, *version >= 3);
    const auto type = id && in.skip(2) ? in.take(4) : std::nullopt;
    if (type && std::memcmp(type->data(), "Exif", 4) == 0) return id;
  }
  return std::nullopt;
}

struct Extent {
  std::uint64_t offset;
  std::uint64_t length;
};

// Where the item's bytes lie in the file, from the item location box.
std::optional<Extent> item_extent(const ByteSource& source, const BoxHdr& iloc, std::uint32_t item) {
  const auto body = source.read_at(iloc.payload_start, iloc.end - iloc.payload_start, k_max_iloc);
  if (!body) return std::nullopt;
  // Version and flags, then the sizes of the offset, length, base offset and
  // (from version 1) index fields, four bits each.
  ByteReader in(*body, ByteOrder::Big);
  const auto version = in.u8();
  if (!version || *version > 2 || !in.skip(3)) return std::nullopt;
  const auto sizes = in.u16();
  if (!sizes) return std::nullopt;
  const unsigned offset_size = *sizes >> 12, length_size = *sizes >> 8 & 15, base_size = *sizes >> 4 & 15;
  const unsigned index_size = *version >= 1 ? *sizes & 15 : 0;
  const bool wide = *version == 2;
  const auto count = item_id(in, wide);
  if (!count) return std::nullopt;
  for (std::uint32_t i = 0; i < *count; ++i) {
    const auto id = item_id(in, wide);
    if (!id) return std::nullopt;
    unsigned method = 0;
    if (*version >= 1) {
      const auto construction = in.u16();
      if (!construction) return std::nullopt;
      method = *construction & 15;
    }
    const auto base = in.skip(2) ? sized_field(in, base_size) : std::nullopt;  // after the data reference index
    const auto extents = base ? in.u16() : std::nullopt;
    if (!extents) return std::nullopt;
    std::optional<Extent> first;
    for (std::uint16_t k = 0; k < *extents; ++k) {
      if (index_size != 0 && !sized_field(in, index_size)) return std::nullopt;
      const auto offset = sized_field(in, offset_size);
      const auto length = offset ? sized_field(in, length_size) : std::nullopt;
      if (!length) return std::nullopt;
      if (k == 0) first = Extent{*offset, *length};
    }
    if (*id != item) continue;
    // Only items stored at file offsets, in one piece, as cameras and
    // phones write their EXIF.
    if (method != 0 || *extents != 1) return std::nullopt;
    const auto start = checked_add(*base, first->offset);
    if (!start) return std::nullopt;
    return Extent{*start, first->length};
  }
  return std::nullopt;
}

}  // namespace

// The ftyp box: its major brand, then its compatible brands after a 4-byte
// minor version.
bool is_heif(const ByteSource& source, const std::array<std::uint8_t, 12>& head) {
  if (std::memcmp(head.data() + 4, "ftyp", 4) != 0) return false;
  if (is_heif_brand(std::string_view(reinterpret_cast<const char*>(head.data() + 8), 4))) return true;
  const std::uint64_t size = std::min<std::uint64_t>(ByteReader(head, ByteOrder::Big).u32().value_or(0), 256);
  if (size < 16) return false;
  const auto box = source.read_at(0, size, 256);
  if (!box) return false;
  for (std::size_t at = 16; at + 4 <= box->size(); at += 4) {
    if (is_heif_brand(std::string_view(reinterpret_cast<const char*>(box->data() + at), 4))) return true;
  }
  return false;
}

// The Exif item of the meta box: a 4-byte offset to the TIFF header, then the
// TIFF structure.
base::Result<Exif, ExifError> read_heif(const ByteSource& source) {
  std::uint32_t budget = embedded_preview::bmff::k_box_budget;
  const auto top = embedded_preview::bmff::list_boxes(source, 0, source.len(), budget, true);
  if (!top) return error("invalid HEIF box structure");
  const auto meta = std::find_if(top->begin(), top->end(),
                                 [](const auto& b) { return std::memcmp(b.box_type.data(), "meta", 4) == 0; });
  if (meta == top->end() || meta->end - meta->payload_start < 4) return error("no EXIF data found");
  const auto boxes = embedded_preview::bmff::list_boxes(source, meta->payload_start + 4, meta->end, budget, false);
  if (!boxes) return error("invalid HEIF box structure");
  const auto child = [&](const char* type) -> const BoxHdr* {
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
  const std::uint64_t tiff_offset = ByteReader(skip, ByteOrder::Big).u32().value_or(0);
  if (tiff_offset > extent->length - 4) return error("invalid HEIF Exif item");
  return parse_tiff_block(source, extent->offset + 4 + tiff_offset, extent->length - 4 - tiff_offset);
}

}  // namespace imaging::media::exif
