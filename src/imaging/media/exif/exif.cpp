#include "imaging/media/exif/exif.hpp"

#include <algorithm>

namespace imaging::media::exif {

std::uint32_t type::size_of(std::uint16_t t) {
  switch (t) {
    case k_byte:
    case k_ascii:
    case k_sbyte:
    case k_undefined: return 1;
    case k_short:
    case k_sshort: return 2;
    case k_long:
    case k_slong:
    case k_float:
    case k_ifd: return 4;
    case k_rational:
    case k_srational:
    case k_double: return 8;
    default: return 0;
  }
}

std::optional<std::uint32_t> Field::unsigned_at(std::size_t i) const {
  if (i >= count) return std::nullopt;
  switch (type) {
    case type::k_byte: return bytes[i];
    case type::k_short: return embedded_preview::load_u16(bytes.data() + i * 2, order);
    case type::k_long: return embedded_preview::load_u32(bytes.data() + i * 4, order);
    default: return std::nullopt;
  }
}

std::optional<double> Field::rational_at(std::size_t i) const {
  if (i >= count || (type != type::k_rational && type != type::k_srational)) return std::nullopt;
  const std::uint32_t num = embedded_preview::load_u32(bytes.data() + i * 8, order);
  const std::uint32_t den = embedded_preview::load_u32(bytes.data() + i * 8 + 4, order);
  if (den == 0) return std::nullopt;
  if (type == type::k_rational) return static_cast<double>(num) / static_cast<double>(den);
  return static_cast<double>(static_cast<std::int32_t>(num)) / static_cast<double>(static_cast<std::int32_t>(den));
}

const Field* Exif::find(Context context, std::uint16_t tag) const {
  const auto& fields = context == Context::Tiff ? ifd0_ : exif_ifd_;
  const auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.tag == tag; });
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
