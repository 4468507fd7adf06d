#include "imaging/edit_bridge/inbox_edit_check.hpp"

#include <cstring>
#include <string_view>

#include "imaging/media/jpeg_codec.hpp"

namespace imaging::edit_bridge::inbox_edit {
namespace {

constexpr std::string_view k_cut_short = "JPEG data ends before its end-of-image marker";

// The decoder pads data that ends early and reports success, so a file
// still being written would decode as a whole image with a grey bottom.
// Walking the markers from start-of-image to end-of-image, as the decoder
// does, tells a whole file from a cut one. Bytes between segments are
// skipped as the decoder skips them.
std::optional<std::string> jpeg_structure_fault(std::span<const std::uint8_t> b) {
  const std::size_t n = b.size();
  if (n < 2 || b[0] != 0xFF || b[1] != 0xD8) return std::string("not a JPEG file");
  std::size_t pos = 2;
  bool scanned = false;
  for (;;) {
    while (pos < n && b[pos] != 0xFF) ++pos;  // extraneous bytes
    while (pos < n && b[pos] == 0xFF) ++pos;  // fill bytes
    if (pos >= n) return std::string(k_cut_short);
    const std::uint8_t code = b[pos++];
    if (code == 0x00) continue;  // a stuffed zero outside a scan: more extraneous bytes
    if (code == 0xD9) return scanned ? std::nullopt : std::optional<std::string>("JPEG holds no image data");
    if (code == 0xD8) return std::string("JPEG starts a second image before the first ends");
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) continue;  // markers without a segment
    if (n - pos < 2) return std::string(k_cut_short);
    const std::size_t length = (std::size_t{b[pos]} << 8) | b[pos + 1];
    if (length < 2) return std::string("JPEG segment has an invalid length");
    if (length > n - pos) return std::string(k_cut_short);
    pos += length;
    if (code != 0xDA) continue;
    // Entropy-coded data runs to the next marker that is neither a stuffed
    // zero nor a restart marker.
    scanned = true;
    for (;;) {
      const auto* found = static_cast<const std::uint8_t*>(std::memchr(b.data() + pos, 0xFF, n - pos));
      if (found == nullptr) return std::string(k_cut_short);
      std::size_t next = static_cast<std::size_t>(found - b.data()) + 1;
      while (next < n && b[next] == 0xFF) ++next;
      if (next >= n) return std::string(k_cut_short);
      if (b[next] == 0x00 || (b[next] >= 0xD0 && b[next] <= 0xD7)) {
        pos = next + 1;
        continue;
      }
      pos = static_cast<std::size_t>(found - b.data());
      break;
    }
  }
}

std::uint32_t big_endian_32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// The PNG decoder stops once it has the pixels, so a file whose last chunk
// is still to be written would pass: every chunk must be there, up to the
// closing one.
std::optional<std::string> png_structure_fault(std::span<const std::uint8_t> b) {
  constexpr std::uint8_t k_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  constexpr std::size_t k_frame = 12;  // length, type, CRC
  if (b.size() < sizeof k_signature || std::memcmp(b.data(), k_signature, sizeof k_signature) != 0)
    return std::string("not a PNG file");
  for (std::size_t pos = sizeof k_signature;;) {
    if (b.size() - pos < k_frame || big_endian_32(&b[pos]) > b.size() - pos - k_frame)
      return std::string("PNG data ends before its IEND chunk");
    if (std::memcmp(&b[pos + 4], "IEND", 4) == 0) return std::nullopt;
    pos += k_frame + big_endian_32(&b[pos]);
  }
}

std::uint32_t little_endian(const std::uint8_t* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// A WebP file gives its own size in its first bytes.
std::optional<std::string> webp_structure_fault(std::span<const std::uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WEBP", 4) != 0)
    return std::string("not a WebP file");
  if (little_endian(&b[4], 4) > b.size() - 8) return std::string("WebP data ends before the size its header gives");
  return std::nullopt;
}

// The size a lossless (VP8L) or lossy (VP8) bitstream at `at` declares.
std::optional<media::Size> webp_bitstream_size(std::span<const std::uint8_t> b, std::size_t at, bool lossless) {
  if (at > b.size() || b.size() - at < 10) return std::nullopt;
  const std::uint8_t* d = &b[at];
  if (lossless) {
    const std::uint32_t bits = little_endian(d + 1, 4);
    return media::Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  return media::Size{little_endian(d + 6, 2) & 0x3FFF, little_endian(d + 8, 2) & 0x3FFF};
}

// The canvas size as the WebP decoder finds it: from an extended header,
// from a lossless or lossy chunk, or from a bare bitstream right after the
// file header (which the decoder also takes). None when too short to tell.
std::optional<media::Size> webp_canvas(std::span<const std::uint8_t> b) {
  if (b.size() < 20) return std::nullopt;
  const std::uint8_t* chunk = &b[12];
  if (std::memcmp(chunk, "VP8X", 4) == 0) {
    if (b.size() < 30) return std::nullopt;
    return media::Size{little_endian(&b[24], 3) + 1, little_endian(&b[27], 3) + 1};
  }
  if (std::memcmp(chunk, "VP8L", 4) == 0) return webp_bitstream_size(b, 20, true);
  if (std::memcmp(chunk, "VP8 ", 4) == 0) return webp_bitstream_size(b, 20, false);
  const bool lossless_signature = b[12] == 0x2F && (b[16] >> 5) == 0;
  return webp_bitstream_size(b, 12, lossless_signature);
}

// A header claiming more pixels than a decoder may hold, at `bytes_per_pixel`
// for the full size, is refused before any pixel buffer exists.
std::optional<std::string> too_large(media::Size size, std::uint64_t bytes_per_pixel) {
  if (std::uint64_t{size.width} * size.height * bytes_per_pixel <= media::jpeg::k_max_decode_bytes) return std::nullopt;
  return "image of " + std::to_string(size.width) + "x" + std::to_string(size.height) + " exceeds the memory limit";
}

base::Result<CheckedEdit, std::string> check_jpeg(std::span<const std::uint8_t> bytes) {
  const auto frame = media::jpeg::read_frame_size(bytes);
  if (!frame) return base::fail(frame.error());
  if (auto refused = too_large(frame.value(), 3)) return base::fail(std::move(*refused));  // decoded as RGB
  if (auto fault = jpeg_structure_fault(bytes)) return base::fail(std::move(*fault));
  // Every scan is decoded; the smallest reduction keeps the pixels cheap.
  const auto decoded = media::jpeg::decode(bytes, [](media::Size) { return media::Size{1, 1}; });
  if (!decoded) return base::fail(decoded.error());
  return CheckedEdit{decoded.value().frame, std::nullopt};
}

}  // namespace

std::optional<media::ImageFormat> edit_format_for(const std::filesystem::path& path) {
  const auto format = media::format_for_path(path);
  if (format == media::ImageFormat::Jpeg || format == media::ImageFormat::Png || format == media::ImageFormat::Webp)
    return format;
  return std::nullopt;
}

base::Result<CheckedEdit, std::string> check_edit_bytes(std::span<const std::uint8_t> bytes,
                                                        media::ImageFormat format) {
  switch (format) {
    case media::ImageFormat::Jpeg: return check_jpeg(bytes);
    case media::ImageFormat::Png:
    case media::ImageFormat::Webp: {
      const auto fault = format == media::ImageFormat::Png ? png_structure_fault(bytes) : webp_structure_fault(bytes);
      if (fault) return base::fail(*fault);
      // The WebP decoder works on four bytes a pixel whatever it returns,
      // more than the shared decode allows for; the PNG decoder refuses an
      // oversized header itself before allocating.
      if (format == media::ImageFormat::Webp) {
        const auto canvas = webp_canvas(bytes);
        if (auto refused = canvas ? too_large(*canvas, 4) : std::nullopt) return base::fail(std::move(*refused));
      }
      auto decoded = media::decode_image(bytes, format);
      if (!decoded) return base::fail(std::move(decoded).error());
      const auto size = decoded.value().frame;
      return CheckedEdit{size, std::move(decoded).value().image};
    }
    case media::ImageFormat::Tiff:
    case media::ImageFormat::Bmp:
    case media::ImageFormat::Gif: break;
  }
  return base::fail(std::string("not a JPEG, PNG or WebP image"));
}

}  // namespace imaging::edit_bridge::inbox_edit
