#include "imaging/media/exif/tiff_reader.hpp"

#include <array>

namespace imaging::media::exif {
namespace {

using embedded_preview::load_u16;
using embedded_preview::load_u32;
using embedded_preview::bounded::BoundedSource;

constexpr std::uint16_t k_tag_exif_ifd = 34665;

// The fields this system reads are short texts and numbers. Large values
// (maker notes, embedded profiles) are never needed, and the total keeps a
// hostile directory of 65535 large fields from costing gigabytes.
constexpr std::uint64_t k_max_field_bytes = 65'536;
constexpr std::uint64_t k_max_total_value_bytes = 1'048'576;
constexpr std::uint64_t k_max_ifd_bytes = 65'535ull * 12 + 2;
// An EXIF block embedded in another container is read into memory whole; none
// a camera writes comes near this.
constexpr std::uint64_t k_max_block = 16'777'216;

struct Reader {
  const BoundedSource& source;
  ByteOrder order;
  std::uint64_t value_bytes_left = k_max_total_value_bytes;

  base::Result<std::vector<Field>, ExifError> read_ifd(std::uint64_t offset) {
    std::array<std::uint8_t, 2> count_bytes{};
    if (auto ok = source.read_into(offset, count_bytes, 2); !ok) return base::fail(read_error(ok.error()));
    const std::uint16_t count = load_u16(count_bytes.data(), order);
    const auto entries = source.read_at(offset + 2, std::uint64_t{count} * 12, k_max_ifd_bytes);
    if (!entries) return base::fail(read_error(entries.error()));

    std::vector<Field> fields;
    fields.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint8_t* e = entries->data() + std::size_t{i} * 12;
      Field field;
      field.tag = load_u16(e, order);
      field.type = load_u16(e + 2, order);
      field.count = load_u32(e + 4, order);
      field.order = order;
      const std::uint64_t size = type::size_of(field.type);
      const std::uint64_t length = size * field.count;
      if (size == 0 || length > k_max_field_bytes) continue;
      if (length <= 4) {
        field.bytes.assign(e + 8, e + 8 + length);
      } else {
        if (length > value_bytes_left) continue;
        auto value = source.read_at(load_u32(e + 8, order), length, k_max_field_bytes);
        if (!value) continue;
        value_bytes_left -= length;
        field.bytes = std::move(value).value();
      }
      fields.push_back(std::move(field));
    }
    return fields;
  }
};

}  // namespace

ExifError read_error(const errors::ImagingError& error) {
  if (const auto* raw = error.as<errors::ImagingError::RawDecode>()) return {"truncated data: " + raw->detail};
  if (const auto* io = error.as<errors::ImagingError::FileIo>()) return {io->error.message()};
  return {error.message()};
}

base::Result<Exif, ExifError> parse_tiff(const BoundedSource& source) {
  std::array<std::uint8_t, 8> header{};
  if (!source.read_into(0, header, 8)) return base::fail(ExifError{"invalid TIFF header"});
  ByteOrder order;
  if (header[0] == 'I' && header[1] == 'I') {
    order = ByteOrder::Little;
  } else if (header[0] == 'M' && header[1] == 'M') {
    order = ByteOrder::Big;
  } else {
    return base::fail(ExifError{"invalid TIFF byte order"});
  }
  if (load_u16(header.data() + 2, order) != 42) return base::fail(ExifError{"invalid TIFF magic"});

  Reader reader{source, order};
  auto ifd0 = reader.read_ifd(load_u32(header.data() + 4, order));
  if (!ifd0) return base::fail(std::move(ifd0).error());
  Exif exif;
  exif.fields(Context::Tiff) = std::move(ifd0).value();

  const Field* pointer = exif.find(Context::Tiff, k_tag_exif_ifd);
  if (pointer && pointer->count == 1 && (pointer->type == type::k_long || pointer->type == type::k_ifd)) {
    const std::uint32_t offset = load_u32(pointer->bytes.data(), order);
    if (auto sub = reader.read_ifd(offset)) exif.fields(Context::Exif) = std::move(sub).value();
  }
  return exif;
}

base::Result<Exif, ExifError> parse_tiff_block(const BoundedSource& source, std::uint64_t offset,
                                               std::uint64_t length) {
  auto block = source.read_at(offset, length, k_max_block);
  if (!block) return base::fail(read_error(block.error()));
  return parse_tiff(std::span<const std::uint8_t>(*block));
}

base::Result<Exif, ExifError> parse_tiff(std::span<const std::uint8_t> bytes) {
  return parse_tiff(embedded_preview::bounded::SliceSource(bytes));
}

}  // namespace imaging::media::exif
