/*
 * Builds small synthetic images in memory, encodes them as JPEG or PNG and moves bytes between
 * memory and disk. Images hold tightly packed rows, so a pixel starts at (y * width + x) *
 * channels. A picture made by quadrants() or solid() can go through an encoder into a file, and
 * pixel() together with near() checks the colours that come back. Encoder failures are recorded as
 * test failures rather than returned as errors.
 */
#pragma once
// Real image files for the media tests, written with the codec libraries.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace media_fixtures {

using imaging::media::Image;

struct Rgb {
  std::uint8_t r, g, b;
};

inline const Rgb k_red{255, 0, 0}, k_green{0, 255, 0}, k_blue{0, 0, 255}, k_white{255, 255, 255};

/// Four flat quadrants (top-left red, top-right green, bottom-left blue,
/// bottom-right white), so turns and mirrors can be told apart.
inline Image quadrants(std::uint32_t w, std::uint32_t h) {
  // The cast comes first so that the whole product is computed as size_t and not in 32 bits.
  Image image{w, h, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      // With an odd size the middle column and row fall to the right and bottom: for w = 5 the
      // split is at 2, so columns 2 to 4 are right.
      const bool right = x >= w / 2;
      const bool bottom = y >= h / 2;
      const Rgb c = !bottom ? (right ? Rgb{0, 255, 0} : Rgb{255, 0, 0}) : (right ? Rgb{255, 255, 255} : Rgb{0, 0, 255});
      std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * w + x) * 3];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  return image;
}

inline Image solid(std::uint32_t w, std::uint32_t h, Rgb c) {
  Image image{w, h, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
  // The buffer size is a multiple of three, so i + 2 stays in range on the last step.
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) {
    image.pixels[i] = c.r;
    image.pixels[i + 1] = c.g;
    image.pixels[i + 2] = c.b;
  }
  return image;
}

/// The colour at (x, y).
inline Rgb pixel(const Image& image, std::uint32_t x, std::uint32_t y) {
  // Needs x < width, y < height and at least three channels; a fourth channel is skipped over but
  // not returned.
  const std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * image.channels];
  return {p[0], p[1], p[2]};
}

/// True when `c` is within `tolerance` of `want` on every channel (JPEG is
/// lossy).
inline bool near(Rgb c, Rgb want, int tolerance = 40) {
  // Taking int lets the differences go negative. With tolerance 40 and a wanted 255, 215 passes
  // and 214 does not.
  auto close = [&](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
  return close(c.r, want.r) && close(c.g, want.g) && close(c.b, want.b);
}

inline std::vector<std::uint8_t> jpeg_bytes(const Image& image, int quality = 90) {
  auto encoded = imaging::media::jpeg::encode(image, quality);
  // EXPECT is used because gtest's ASSERT macros need a void function; after a failure the caller
  // gets an empty vector.
  EXPECT_TRUE(encoded) << (encoded ? "" : encoded.error());
  return encoded ? encoded.value() : std::vector<std::uint8_t>{};
}

/// `jpeg` with an Exif APP1 segment recording `orientation` right after its
/// start-of-image marker.
inline std::vector<std::uint8_t> with_orientation(const std::vector<std::uint8_t>& jpeg, std::uint16_t orientation) {
  // "II" selects little-endian, so low bytes come first: 0x12, 0x01 reads as 0x0112, which is 274.
  // The low byte of the orientation is enough for the Exif values 1 to 8.
  const std::vector<std::uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0,                        // header, IFD0 at 8
                                          1,   0,                                             // one entry
                                          0x12, 0x01, 3, 0, 1, 0, 0, 0,                       // tag 274, SHORT, 1 value
                                          static_cast<std::uint8_t>(orientation), 0, 0, 0,    // the value
                                          0,   0,   0, 0};                                    // no next IFD
  std::vector<std::uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // A JPEG segment length counts its own two bytes but not the marker. Here 10 + 26 bytes give 36,
  // so 34 is stored, high byte first.
  const std::size_t length = app1.size() - 2;
  app1[2] = static_cast<std::uint8_t>(length >> 8);
  app1[3] = static_cast<std::uint8_t>(length & 0xFF);
  // The input must hold at least the two marker bytes that are copied ahead of the new segment.
  std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

inline std::vector<std::uint8_t> png_bytes(const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = image.channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null buffer libpng just reports the size needed, which sizes the buffer for the second
  // call. A row stride of 0 means packed rows.
  EXPECT_TRUE(png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr));
  std::vector<std::uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr));
  // The second call updates size to the bytes it wrote, so any surplus is cut off.
  out.resize(size);
  return out;
}

inline void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // Directories that already exist are accepted, and opening the stream truncates an earlier file.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::string& text = "x") {
  // Copying by iterators keeps NUL bytes inside the text.
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators skip no whitespace. A file that can't be opened gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The decoded size of a JPEG file.
inline imaging::media::Size jpeg_file_size(const std::filesystem::path& path) {
  const auto size = imaging::media::jpeg::read_frame_size(read_file(path));
  EXPECT_TRUE(size) << path;
  return size ? size.value() : imaging::media::Size{};
}

}  // namespace media_fixtures
