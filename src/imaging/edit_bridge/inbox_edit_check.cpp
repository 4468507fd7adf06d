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

// A WebP file gives its own size in its first bytes.
std::optional<std::string> webp_structure_fault(std::span<const std::uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(&b[8], "WEBP", 4) != 0)
    return std::string("not a WebP file");
  const std::uint32_t riff_size = b[4] | (std::uint32_t{b[5]} << 8) | (std::uint32_t{b[6]} << 16) |
                                  (std::uint32_t{b[7]} << 24);
  if (riff_size > b.size() - 8) return std::string("WebP data ends before the size its header gives");
  return std::nullopt;
}

base::Result<CheckedEdit, std::string> check_jpeg(std::span<const std::uint8_t> bytes) {
  const auto frame = media::jpeg::read_frame_size(bytes);
  if (!frame) return base::fail(frame.error());
  // Decoders give full-size RGB: a header claiming more than they may hold
  // is refused before any pixel buffer exists.
  const std::uint64_t full_bytes = std::uint64_t{frame.value().width} * frame.value().height * 3;
  if (full_bytes > media::jpeg::k_max_decode_bytes)
    return base::fail("image of " + std::to_string(frame.value().width) + "x" + std::to_string(frame.value().height) +
                      " exceeds the memory limit");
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
      // Their decoders refuse an oversized header before allocating.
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
