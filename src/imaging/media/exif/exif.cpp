/*
 * Looks up fields by tag and decodes their stored bytes on demand, giving nothing when the type,
 * index or data does not fit.
 */
#include "imaging/media/exif/exif.hpp"

#include <algorithm>

namespace imaging::media::exif {

// The index is scaled by the type's size, so value 3 of a SHORT field is read at byte 6; the
// 64-bit product cannot wrap where size_t has 32 bits.
std::optional<std::uint32_t> Field::unsigned_at(std::size_t i) const {
  if (i >= count) return std::nullopt;
  ByteReader in(bytes, order);
  switch (type) {
    case type::k_byte: return in.seek(i) ? in.u8() : std::nullopt;
    case type::k_short: return in.seek(std::uint64_t{i} * 2) ? in.u16() : std::nullopt;
    case type::k_long: return in.seek(std::uint64_t{i} * 4) ? in.u32() : std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<double> Field::rational_at(std::size_t i) const {
  if (i >= count || (type != type::k_rational && type != type::k_srational)) return std::nullopt;
  ByteReader in(bytes, order);
  if (!in.seek(std::uint64_t{i} * 8)) return std::nullopt;
  const auto num_read = in.u32();
  const auto den_read = in.u32();
  if (!num_read || !den_read || *den_read == 0) return std::nullopt;
  const std::uint32_t num = *num_read, den = *den_read;
  if (type == type::k_rational) return static_cast<double>(num) / static_cast<double>(den);
  // The cast to int32_t comes before the one to double: 0xFFFFFFFF over 2 is -0.5, not
  // 2147483647.5.
  return static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<double>(static_cast<std::int32_t>(den));
}

const Field* Exif::find(Context context, std::uint16_t tag) const {
  const auto& fields = context == Context::Tiff ? ifd0_ : exif_ifd_;
  const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.tag == tag; });
  // Points into the Exif's own vector, so adding fields to that directory can invalidate it.
  return it == fields.end() ? nullptr : &*it;
}

std::optional<std::uint8_t> orientation(const Exif& exif) {
  const Field* field = exif.find(Context::Tiff, 274);
  if (!field) return std::nullopt;
  const auto value = field->unsigned_at(0);
  if (!value || *value < 1 || *value > 8) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

}  // namespace imaging::media::exif
