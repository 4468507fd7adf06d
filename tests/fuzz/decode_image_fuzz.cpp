// The image decoders behind decode_image over arbitrary bytes: the first byte
// picks the format, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/media/image_decode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using imaging::media::ImageFormat;
  constexpr ImageFormat k_formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Webp,
                                       ImageFormat::Tiff, ImageFormat::Bmp, ImageFormat::Gif};
  if (size == 0) return 0;
  const auto format = k_formats[data[0] % std::size(k_formats)];
  const auto decoded = imaging::media::decode_image(std::span(data + 1, size - 1), format);
  // A decoded image always holds exactly its pixels.
  if (decoded && !decoded.value().image.is_consistent()) __builtin_trap();
  return 0;
}
