/*
 * Reads a TIFF-style header and collects JPEG locations, orientation and variant from the IFDs
 * behind it. scan checks the header, then hands the walk to ifd::Walker with read_ifd as its
 * callback; read_ifd adds to the shared Scan and returns sub-IFD offsets for the walker to follow.
 * Locations are recorded as the file states them, so the caller has to check them before use.
 */
#include "imaging/media/embedded_preview/tiff.hpp"

#include <array>
#include <string>

#include "imaging/media/ifd_walker.hpp"

namespace imaging::media::embedded_preview::tiff {
namespace {

constexpr std::uint64_t k_header_cap = 8;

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

// Adds what one IFD holds to `scan`; returns its sub-IFDs.
std::vector<std::uint32_t> read_ifd(ifd::Walker& walker, const ifd::Ifd& ifd, Scan& scan) {
  std::vector<std::uint32_t> sub_ifds;
  // Entries are gathered first and judged after the loop, so their order in the IFD does not
  // matter. If one of these tags occurs twice, the later value replaces the earlier, even when the
  // later one is empty.
  std::optional<std::uint32_t> compression, photometric, strip_offset, strip_bytes, jpeg_offset, jpeg_length;
  std::optional<JpegLoc> jpg_from_raw;
  for (const ifd::Entry& entry : ifd.entries) {
    const auto value = walker.single_value(entry);
    switch (entry.tag) {
      case k_tag_compression: compression = value; break;
      case k_tag_photometric: photometric = value; break;
      case k_tag_strip_offsets: strip_offset = value; break;
      case k_tag_strip_byte_counts: strip_bytes = value; break;
      case k_tag_jpeg_offset: jpeg_offset = value; break;
      case k_tag_jpeg_length: jpeg_length = value; break;
      case k_tag_orientation:
        // Values outside 1 to 8 are ignored, which keeps the promised range and means that
        // narrowing to 8 bits loses nothing.
        if (ifd.first && value && *value >= 1 && *value <= 8) scan.orientation = static_cast<std::uint8_t>(*value);
        break;
      case k_tag_sub_ifds: {
        const auto listed = walker.pointers(entry);
        sub_ifds.insert(sub_ifds.end(), listed.begin(), listed.end());
        break;
      }
      case k_tag_jpg_from_raw:
        // More than 4 bytes do not fit in an entry's value field, so from a count of 5 the field
        // holds an offset, and the count is the JPEG's length in bytes.
        if (ifd.first && entry.type == ifd::type::k_undefined && entry.count >= 5) {
          jpg_from_raw = JpegLoc{ByteReader(entry.field, walker.order()).u32().value_or(0), entry.count};
        }
        break;
      default: break;
    }
  }
  if (jpeg_offset && jpeg_length) scan.candidates.push_back({*jpeg_offset, *jpeg_length});
  // An absent photometric value compares unequal to both constants, so such a strip is accepted.
  // Compression 6 and 7 are TIFF's two JPEG schemes.
  if (compression && strip_offset && strip_bytes && (*compression == 6 || *compression == 7) &&
      photometric != k_photometric_cfa && photometric != k_photometric_linear_raw) {
    scan.candidates.push_back({*strip_offset, *strip_bytes});
  }
  if (jpg_from_raw) {
    scan.candidates.push_back(*jpg_from_raw);
    scan.jpg_from_raw = jpg_from_raw;
  }
  return sub_ifds;
}

}  // namespace

std::optional<Header> parse_header(std::span<const std::uint8_t> first8) {
  const auto header = ifd::parse_header(first8);
  if (!header) return std::nullopt;
  switch (header->magic) {
    case 42: return Header{header->order, Variant::Standard, header->first_ifd};
    case 85: return Header{header->order, Variant::Rw2, header->first_ifd};
    // In little-endian order the characters RO read as 0x4F52 and RS as 0x5352.
    case 0x4F52:
    case 0x5352: return Header{header->order, Variant::Orf, header->first_ifd};
    default: return std::nullopt;
  }
}

base::Result<Scan, errors::ImagingError> scan(const ByteSource& source) {
  std::array<std::uint8_t, 8> header_bytes{};
  if (auto ok = source.read_into(0, header_bytes, k_header_cap); !ok) return base::fail(std::move(ok).error());
  const auto header = parse_header(header_bytes);
  if (!header) return raw_decode("not a TIFF container");

  Scan result;
  result.variant = header->variant;
  result.order = header->order;
  ifd::Walker walker(source, header->order);
  // The callback fills result while the walk runs. IFDs visited earlier put their candidates
  // first, and that order settles ties in probe_previews.
  const auto walked = walker.walk(header->first_ifd, /*follow_chains=*/true,
                                  [&](const ifd::Ifd& ifd) { return read_ifd(walker, ifd, result); });
  if (!walked) return base::fail(walked.error().error);
  return result;
}

}  // namespace imaging::media::embedded_preview::tiff
