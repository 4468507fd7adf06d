#pragma once
// JPEG decoding and encoding through libjpeg-turbo. Decoding can reduce by
// 1/2, 1/4 or 1/8 inside the inverse DCT, which costs a fraction of a full
// decode when only a smaller image is wanted. Library errors come back as
// text; the library never ends the process.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "imaging/media/image.hpp"

namespace imaging::media::jpeg {

/// What a decode may allocate, for its own pixels and the library's buffers.
inline constexpr std::uint64_t k_max_decode_bytes = 536'870'912;

/// Given the stored frame size, the smallest size the caller can use; the
/// decode picks the strongest DCT reduction whose result still covers it.
using MinimumSize = std::function<Size(Size frame)>;

struct Decoded {
  Image image;  // 8-bit R, G, B
  Size frame;   // the stored size, before any reduction
};

/// The stored frame size from the JPEG header.
base::Result<Size, std::string> read_frame_size(std::span<const std::uint8_t> bytes);

/// Decodes `bytes` as JPEG (grey and CMYK become RGB). Without `minimum` the
/// full frame is decoded. A frame whose full-size pixels (three bytes each,
/// four for CMYK) would pass `k_max_decode_bytes` is refused from its header,
/// whatever `minimum` asks, before any pixel buffer exists.
base::Result<Decoded, std::string> decode(std::span<const std::uint8_t> bytes, const MinimumSize& minimum = {});

/// Encodes an RGB or RGBA image (alpha dropped) at `quality` (1..100) into a
/// buffer first sized to one eighth of the RGB byte count.
base::Result<std::vector<std::uint8_t>, std::string> encode(const Image& image, int quality);

}  // namespace imaging::media::jpeg
