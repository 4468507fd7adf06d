#include "imaging/media/embedded_preview/tiff.hpp"

#include <array>
#include <string>
#include <unordered_set>

namespace imaging::media::embedded_preview::tiff {
namespace {

// Cameras write a handful of IFDs with a few dozen entries each; these bounds
// sit far above that and keep a hostile file's walk short.
constexpr std::size_t k_max_ifds = 32;
constexpr std::uint16_t k_max_entries = 1024;
constexpr std::uint32_t k_max_sub_ifds = 16;
constexpr int k_max_depth = 3;

constexpr std::uint64_t k_header_cap = 8;
constexpr std::uint64_t k_count_cap = 2;
constexpr std::uint64_t k_entries_cap = 1'048'576;
constexpr std::uint64_t k_sub_ifd_array_cap = 64;

constexpr std::uint16_t k_type_short = 3;
constexpr std::uint16_t k_type_long = 4;
constexpr std::uint16_t k_type_undefined = 7;
constexpr std::uint16_t k_type_ifd = 13;

constexpr std::uint16_t k_tag_jpg_from_raw = 46;
constexpr std::uint16_t k_tag_compression = 259;
constexpr std::uint16_t k_tag_photometric = 262;
constexpr std::uint16_t k_tag_strip_offsets = 273;
constexpr std::uint16_t k_tag_orientation = 274;
constexpr std::uint16_t k_tag_strip_byte_counts = 279;
constexpr std::uint16_t k_tag_sub_ifds = 330;
constexpr std::uint16_t k_tag_jpeg_offset = 513;
constexpr std::uint16_t k_tag_jpeg_length = 514;

// Sensor data rather than a rendering, even when stored JPEG-compressed.
constexpr std::uint32_t k_photometric_cfa = 32803;
constexpr std::uint32_t k_photometric_linear_raw = 34892;

base::Failure<errors::ImagingError> raw_decode(std::string detail) {
  return base::fail(errors::ImagingError{errors::ImagingError::RawDecode{std::move(detail)}});
}

struct Pending {
  int depth;
  std::uint32_t offset;
  bool is_first;
};

// The value of an entry when it holds exactly one SHORT or LONG.
std::optional<std::uint32_t> single_value(std::uint16_t type, std::uint32_t count, const std::uint8_t* value_field,
                                          ByteOrder order) {
  if (count != 1) return std::nullopt;
  if (type == k_type_long) return load_u32(value_field, order);
  if (type == k_type_short) return load_u16(value_field, order);
  return std::nullopt;
}

base::Result<IfdOut, errors::ImagingError> read_ifd(const bounded::BoundedSource& source, ByteOrder order,
                                            std::uint32_t offset, bool is_first) {
  std::array<std::uint8_t, 2> count_bytes{};
  if (auto ok = source.read_into(offset, count_bytes, k_count_cap); !ok) return base::fail(std::move(ok).error());
  const std::uint16_t count = load_u16(count_bytes.data(), order);
  if (count > k_max_entries) return raw_decode("IFD declares " + std::to_string(count) + " entries");
  const auto body = source.read_at(std::uint64_t{offset} + 2, std::uint64_t{count} * 12 + 4, k_entries_cap);
  if (!body) return base::fail(body.error());
  const std::uint8_t* entries = body->data();

  IfdOut out;
  std::optional<std::uint32_t> compression, photometric, strip_offset, strip_bytes, jpeg_offset, jpeg_length;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* e = entries + std::size_t{i} * 12;
    const std::uint16_t tag = load_u16(e, order);
    const std::uint16_t type = load_u16(e + 2, order);
    const std::uint32_t n = load_u32(e + 4, order);
    const std::uint8_t* value_field = e + 8;
    const auto value = single_value(type, n, value_field, order);
    switch (tag) {
      case k_tag_compression: compression = value; break;
      case k_tag_photometric: photometric = value; break;
      case k_tag_strip_offsets: strip_offset = value; break;
      case k_tag_strip_byte_counts: strip_bytes = value; break;
      case k_tag_jpeg_offset: jpeg_offset = value; break;
      case k_tag_jpeg_length: jpeg_length = value; break;
      case k_tag_orientation:
        if (is_first && value && *value >= 1 && *value <= 8) out.orientation = static_cast<std::uint8_t>(*value);
        break;
      case k_tag_sub_ifds: {
        if ((type != k_type_long && type != k_type_ifd) || n < 1 || n > k_max_sub_ifds) break;
        const std::uint32_t pointer = load_u32(value_field, order);
        if (n == 1) {
          out.sub_ifds.push_back(pointer);
          break;
        }
        std::array<std::uint8_t, k_max_sub_ifds * 4> array{};
        if (!source.read_into(pointer, std::span(array.data(), std::size_t{n} * 4), k_sub_ifd_array_cap)) break;
        for (std::uint32_t k = 0; k < n; ++k) out.sub_ifds.push_back(load_u32(array.data() + k * 4, order));
        break;
      }
      case k_tag_jpg_from_raw:
        if (is_first && type == k_type_undefined && n >= 5) out.jpg_from_raw = JpegLoc{load_u32(value_field, order), n};
        break;
      default: break;
    }
  }
  if (jpeg_offset && jpeg_length) out.candidates.push_back({*jpeg_offset, *jpeg_length});
  if (compression && strip_offset && strip_bytes && (*compression == 6 || *compression == 7) &&
      photometric != k_photometric_cfa && photometric != k_photometric_linear_raw) {
    out.candidates.push_back({*strip_offset, *strip_bytes});
  }
  if (out.jpg_from_raw) out.candidates.push_back(*out.jpg_from_raw);
  out.next_ifd = load_u32(entries + std::size_t{count} * 12, order);
  return out;
}

}  // namespace

std::optional<Header> parse_header(const std::uint8_t* first4) {
  ByteOrder order;
  if (first4[0] == 'I' && first4[1] == 'I') {
    order = ByteOrder::Little;
  } else if (first4[0] == 'M' && first4[1] == 'M') {
    order = ByteOrder::Big;
  } else {
    return std::nullopt;
  }
  switch (load_u16(first4 + 2, order)) {
    case 42: return Header{order, Variant::Standard};
    case 85: return Header{order, Variant::Rw2};
    case 0x4F52:
    case 0x5352: return Header{order, Variant::Orf};
    default: return std::nullopt;
  }
}

base::Result<Scan, errors::ImagingError> scan(const bounded::BoundedSource& source) {
  std::array<std::uint8_t, 8> header_bytes{};
  if (auto ok = source.read_into(0, header_bytes, k_header_cap); !ok) return base::fail(std::move(ok).error());
  const auto header = parse_header(header_bytes.data());
  if (!header) return raw_decode("not a TIFF container");

  Scan result;
  result.variant = header->variant;
  result.order = header->order;
  std::vector<Pending> stack{{0, load_u32(header_bytes.data() + 4, header->order), true}};
  std::unordered_set<std::uint32_t> visited;
  while (!stack.empty()) {
    const Pending ifd = stack.back();
    stack.pop_back();
    if (visited.size() >= k_max_ifds) break;
    if (!visited.insert(ifd.offset).second) continue;
    auto out = read_ifd(source, header->order, ifd.offset, ifd.is_first);
    if (!out) {
      if (ifd.is_first) return base::fail(std::move(out).error());
      continue;
    }
    result.candidates.insert(result.candidates.end(), out->candidates.begin(), out->candidates.end());
    if (ifd.is_first) {
      result.orientation = out->orientation.value_or(1);
      result.jpg_from_raw = out->jpg_from_raw;
    }
    if (out->next_ifd != 0) stack.push_back({ifd.depth, out->next_ifd, false});
    if (ifd.depth < k_max_depth) {
      for (const std::uint32_t sub : out->sub_ifds) stack.push_back({ifd.depth + 1, sub, false});
    }
  }
  return result;
}

}  // namespace imaging::media::embedded_preview::tiff
