/*
 * Finds the orientation by walking a JPEG's segments to its Exif block, or by treating other input
 * as TIFF from the first byte. Both routes end in the same directory scan, which reads through a
 * bounds-checked, byte-order-aware reader. Each failure along the way yields 1, so callers get a
 * usable code without an error path. The file variant loads a bounded head of the file and hands
 * it to the same probe.
 */
#include "imaging/media/orientation_probe.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace imaging::media {
namespace {

// A JPEG's Exif segment is at most 64 KiB and comes before the image data;
// a TIFF's first directory normally sits right after its header.
constexpr std::size_t k_probe_bytes = 256 * 1024;
// Bounds the walk in steps; a fill byte 0xFF uses up a step just as a segment does.
constexpr int k_max_markers = 256;
constexpr std::uint16_t k_max_entries = 1024;
constexpr std::uint16_t k_orientation_tag = 274;

class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool little) : bytes_(bytes), little_(little) {}
  std::optional<std::uint16_t> u16(std::size_t at) const {
    // Testing `at` first keeps the subtraction from wrapping below zero.
    if (at > bytes_.size() || bytes_.size() - at < 2) return std::nullopt;
    const unsigned a = bytes_[at], b = bytes_[at + 1];
    return static_cast<std::uint16_t>(little_ ? a | b << 8 : a << 8 | b);
  }
  // Joins two 16-bit reads, swapping which half comes first by byte order: big-endian 00 00 00 08
  // gives hi 0, lo 8, so 8.
  std::optional<std::uint32_t> u32(std::size_t at) const {
    const auto lo = u16(at + (little_ ? 0 : 2));
    const auto hi = u16(at + (little_ ? 2 : 0));
    if (!lo || !hi) return std::nullopt;
    return static_cast<std::uint32_t>(*hi) << 16 | *lo;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool little_;
};

std::uint8_t tiff_orientation(std::span<const std::uint8_t> tiff) {
  if (tiff.size() < 8) return 1;
  bool little = false;
  if (tiff[0] == 'I' && tiff[1] == 'I')
    little = true;
  else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
    return 1;
  const Reader in(tiff, little);
  const auto ifd = in.u32(4);
  if (!ifd) return 1;
  const auto count = in.u16(*ifd);
  if (!count || *count > k_max_entries) return 1;
  for (std::uint32_t i = 0; i < *count; ++i) {
    // Entries are 12 bytes each and follow the 2-byte count: with the directory at 8, they start
    // at 10, 22, 34.
    const std::size_t entry = static_cast<std::size_t>(*ifd) + 2 + i * 12;
    const auto tag = in.u16(entry);
    const auto type = in.u16(entry + 2);
    const auto values = in.u32(entry + 4);
    if (!tag || !type || !values) return 1;
    if (*tag != k_orientation_tag) continue;
    if (*values == 0) return 1;
    std::optional<std::uint32_t> value;
    if (*type == 1) value = entry + 8 < tiff.size() ? std::optional<std::uint32_t>(tiff[entry + 8]) : std::nullopt;
    // A short fills the first two bytes of the 4-byte value field, so its width matters:
    // big-endian 00 06 00 00 is 6 here, but 393216 if read as 32 bits.
    if (*type == 3) value = in.u16(entry + 8);
    if (*type == 4) value = in.u32(entry + 8);
    return value && *value >= 1 && *value <= 8 ? static_cast<std::uint8_t>(*value) : 1;
  }
  return 1;
}

std::uint8_t jpeg_orientation(std::span<const std::uint8_t> jpeg) {
  std::size_t pos = 2;
  for (int step = 0; step < k_max_markers && pos + 4 <= jpeg.size(); ++step) {
    if (jpeg[pos] != 0xFF) return 1;
    const std::uint8_t marker = jpeg[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return 1;  // no Exif before the image data
    const std::size_t length = static_cast<std::size_t>(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
    if (length < 2) return 1;
    const std::size_t payload = pos + 4;
    const std::size_t payload_length = length - 2;
    // These checks also guarantee that `end` below is at least payload + 6, so the subspan length
    // cannot wrap.
    if (marker == 0xE1 && payload_length >= 6 && payload + 6 <= jpeg.size()) {
      static constexpr std::uint8_t k_exif[] = {'E', 'x', 'i', 'f', 0, 0};
      if (std::equal(std::begin(k_exif), std::end(k_exif), jpeg.begin() + static_cast<std::ptrdiff_t>(payload))) {
        const std::size_t end = std::min(jpeg.size(), payload + payload_length);
        // TIFF offsets count from the byte-order mark, so the span must begin right after the
        // six-byte Exif signature.
        return tiff_orientation(jpeg.subspan(payload + 6, end - payload - 6));
      }
    }
    // The length includes its own two bytes but not the marker's: a segment at 2 with length 16
    // puts the next marker at 20.
    pos += 2 + length;
  }
  return 1;
}

}  // namespace

std::uint8_t probe_orientation(std::span<const std::uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return jpeg_orientation(bytes);
  return tiff_orientation(bytes);
}

std::uint8_t probe_file_orientation(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 1;
  std::vector<std::uint8_t> head(k_probe_bytes);
  std::size_t filled = 0;
  while (filled < head.size()) {
    const ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts off the unread zero bytes so the bounds checks see the real end of the data.
  head.resize(filled);
  return probe_orientation(head);
}

}  // namespace imaging::media
