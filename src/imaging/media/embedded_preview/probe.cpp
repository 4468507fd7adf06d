// Structural check of embedded JPEG candidates: a start of image, then a
// marker walk to the first frame header, whose size ranks the candidate.
#include <algorithm>
#include <array>
#include <optional>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/embedded_preview.hpp"
#include "logging/log.hpp"

namespace imaging::media::embedded_preview {
namespace {

constexpr std::uint64_t k_min_candidate_bytes = 4;
constexpr int k_max_marker_steps = 256;
constexpr std::uint32_t k_max_side = 16384;
// Above any camera's sensor, and far below what a decoder should be asked to
// allocate for a preview.
constexpr std::uint64_t k_max_pixels = 200'000'000;

struct Frame {
  std::uint32_t width;
  std::uint32_t height;
};

bool is_unsupported_frame(std::uint8_t marker) {
  switch (marker) {
    case 0xC3:  // lossless
    case 0xC5:  // hierarchical
    case 0xC6:
    case 0xC7:
    case 0xC9:  // arithmetic-coded
    case 0xCA:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xCF: return true;
    default: return false;
  }
}

// The frame size of a JPEG stream that a baseline decoder can show, or
// nothing. Reads only marker headers and the start-of-frame body.
std::optional<Frame> frame_of(const ByteSource& source, const JpegLoc& loc) {
  std::array<std::uint8_t, 2> soi{};
  if (!source.read_into(loc.offset, soi, 2) || soi[0] != 0xFF || soi[1] != 0xD8) return std::nullopt;
  const std::uint64_t end = loc.offset + loc.length;
  std::uint64_t pos = loc.offset + 2;
  std::array<std::uint8_t, 4> marker_bytes{};
  for (int step = 0; step < k_max_marker_steps; ++step) {
    if (pos > end || end - pos < 4) return std::nullopt;
    if (!source.read_into(pos, marker_bytes, 4)) return std::nullopt;
    ByteReader in(marker_bytes, ByteOrder::Big);
    if (in.u8() != 0xFF) return std::nullopt;
    const std::uint8_t marker = in.u8().value_or(0);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xFF) {
      pos += 1;
      continue;
    }
    // A start of image, end of image or scan before any frame header.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
    const std::uint64_t length = in.u16().value_or(0);
    if (length < 2) return std::nullopt;
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      if (length < 8 || pos + length + 2 > end) return std::nullopt;
      std::array<std::uint8_t, 5> sof{};
      if (!source.read_into(pos + 4, sof, 5)) return std::nullopt;
      ByteReader frame(sof, ByteOrder::Big);
      const std::uint8_t precision = frame.u8().value_or(0);
      const std::uint32_t height = frame.u16().value_or(0);
      const std::uint32_t width = frame.u16().value_or(0);
      if (precision != 8 || width < 1 || width > k_max_side || height < 1 || height > k_max_side ||
          std::uint64_t{width} * height > k_max_pixels) {
        return std::nullopt;
      }
      return Frame{width, height};
    }
    if (is_unsupported_frame(marker)) return std::nullopt;
    const auto after = checked_add(pos, length + 2);
    if (!after) return std::nullopt;
    pos = *after;
  }
  return std::nullopt;
}

}  // namespace

std::vector<EmbeddedJpeg> probe_previews(const ByteSource& source, std::span<const JpegLoc> candidates) {
  std::vector<EmbeddedJpeg> accepted;
  for (const JpegLoc& loc : candidates) {
    const bool seen = std::any_of(accepted.begin(), accepted.end(), [&](const EmbeddedJpeg& e) {
      return e.offset == loc.offset && e.length == loc.length;
    });
    if (seen) continue;
    const auto end = checked_add(loc.offset, loc.length);
    if (loc.length < k_min_candidate_bytes || loc.length > k_max_candidate_bytes || !end) continue;
    if (*end > source.len()) {
      LF_WARN("imaging::embedded_preview", "embedded JPEG candidate runs past the end of the file; skipped");
      continue;
    }
    if (const auto frame = frame_of(source, loc)) {
      accepted.push_back({loc.offset, loc.length, frame->width, frame->height});
    }
  }
  std::stable_sort(accepted.begin(), accepted.end(), [](const EmbeddedJpeg& a, const EmbeddedJpeg& b) {
    const std::uint64_t area_a = std::uint64_t{a.width} * a.height, area_b = std::uint64_t{b.width} * b.height;
    if (area_a != area_b) return area_a > area_b;
    return a.length > b.length;
  });
  if (accepted.size() > k_max_previews) accepted.resize(k_max_previews);
  return accepted;
}

}  // namespace imaging::media::embedded_preview
