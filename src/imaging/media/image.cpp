/*
 * Converts packed pixels between three and four channels, returning an image that already has the
 * wanted layout as it is. Both directions take any channel count but the target to be the other
 * one, so the pixel buffer must match the image's dimensions.
 */
#include "imaging/media/image.hpp"

namespace imaging::media {

Image to_rgb(Image image) {
  if (image.channels == 3) return image;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  std::uint8_t* p = image.pixels.data();
  // Going forwards is safe in place: pixel i is written at i * 3, never beyond its source at i *
  // 4.
  for (std::size_t i = 0; i < count; ++i) {
    p[i * 3] = p[i * 4];
    p[i * 3 + 1] = p[i * 4 + 1];
    p[i * 3 + 2] = p[i * 4 + 2];
  }
  image.pixels.resize(count * 3);
  image.pixels.shrink_to_fit();
  image.channels = 3;
  return image;
}

Image to_rgba(const Image& image) {
  if (image.channels == 4) return image;
  const std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  Image out{image.width, image.height, 4, std::vector<std::uint8_t>(count * 4)};
  for (std::size_t i = 0; i < count; ++i) {
    out.pixels[i * 4] = image.pixels[i * 3];
    out.pixels[i * 4 + 1] = image.pixels[i * 3 + 1];
    out.pixels[i * 4 + 2] = image.pixels[i * 3 + 2];
    out.pixels[i * 4 + 3] = 255;
  }
  return out;
}

}  // namespace imaging::media
