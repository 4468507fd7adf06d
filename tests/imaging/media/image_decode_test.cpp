/*
 * Encodes known pictures, decodes them again and compares size, channels and corner colours, then
 * feeds in cut or oversized data and checks that it is refused. The writer helpers turn an RGB
 * Image into file bytes, and the format table pairs each writer with its format and a colour
 * tolerance for the parameterized tests. Later tests cover reduced JPEG decoding, orientation,
 * resampling and reading the orientation from files. The quadrants picture is red, green, blue and
 * white from top left to bottom right, so a flip or turn puts a wrong colour in some corner.
 */
#include "imaging/media/image_decode.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <fstream>
#include <tiffio.h>
#include <webp/encode.h>

#include <functional>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "imaging/media/orientation.hpp"
#include "imaging/media/preview_source.hpp"
#include "imaging/media/resample.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace camera = test_support::camera;
using imaging::media::Image;
using imaging::media::ImageFormat;
using imaging::media::Size;
using media_fixtures::near;
using media_fixtures::pixel;
using media_fixtures::Rgb;

using media_fixtures::k_blue;
using media_fixtures::k_green;
using media_fixtures::k_red;
using media_fixtures::k_white;

// Samples one pixel in from each corner, so it works at any size where those four points fall in
// separate quadrants. That lets the reduced and resized images share it with the full ones.
void expect_quadrants(const Image& image, int tolerance) {
  const std::uint32_t w = image.width, h = image.height;
  EXPECT_TRUE(near(pixel(image, 1, 1), k_red, tolerance));
  EXPECT_TRUE(near(pixel(image, w - 2, 1), k_green, tolerance));
  EXPECT_TRUE(near(pixel(image, 1, h - 2), k_blue, tolerance));
  EXPECT_TRUE(near(pixel(image, w - 2, h - 2), k_white, tolerance));
}

// Lossless encoding is what allows a tolerance of 0 in the format table. The image must have three
// channels, since the stride is width * 3.
std::vector<std::uint8_t> webp_bytes(const Image& image) {
  std::uint8_t* out = nullptr;
  const std::size_t size =
      WebPEncodeLosslessRGB(image.pixels.data(), static_cast<int>(image.width), static_cast<int>(image.height),
                            static_cast<int>(image.width * 3), &out);
  // The buffer belongs to libwebp, so it is copied before WebPFree releases it.
  std::vector<std::uint8_t> bytes(out, out + size);
  WebPFree(out);
  return bytes;
}

// The orientation is written only as a tag and the rows stay in the order given, so a reader that
// applied it would show the picture turned. The file goes through a temporary directory, which has
// to outlive the read at the end.
std::vector<std::uint8_t> tiff_bytes(const Image& image, std::uint16_t orientation = 1) {
  test_support::TempDir dir;
  const auto path = dir / "image.tif";
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
  // The const_cast is needed because TIFFWriteScanline takes a non-const buffer.
  for (std::uint32_t y = 0; y < image.height; ++y)
    TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(&image.pixels[y * image.row_bytes()]), y, 0);
  // Closing writes out what libtiff still holds, including the directory, so it must come before
  // the file is read back.
  TIFFClose(tiff);
  return media_fixtures::read_file(path);
}

// Expects only the four quadrant colours, because each pixel becomes an index into a fixed palette
// of four.
std::vector<std::uint8_t> gif_bytes(const Image& image) {
  test_support::TempDir dir;
  const auto path = dir / "image.gif";
  int error = 0;
  GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
  GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), 2, 0, map);
  // The null colour map means the frame uses the screen's palette set just above.
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height), false, nullptr);
  std::vector<GifPixelType> line(image.width);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const Rgb c = pixel(image, x, y);
      // Red and green together mean white, index 3. That test has to come first, or white would be
      // taken for red. Anything with neither red nor green becomes blue.
      line[x] = c.r && c.g ? 3 : c.r ? 0 : c.g ? 1 : 2;
    }
    EGifPutLine(gif, line.data(), static_cast<int>(image.width));
  }
  // Closing finishes the file, so it must come before the read. The map is still ours to free, as
  // giflib keeps its own copy.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return media_fixtures::read_file(path);
}

// A bottom-up 24-bit BMP, rows padded to four bytes.
std::vector<std::uint8_t> bmp_bytes(const Image& image) {
  // Rounds the row up to a multiple of four: a width of 37 gives 111 bytes, stored as 112.
  const std::uint32_t row = (image.width * 3 + 3) / 4 * 4;
  const std::uint32_t data = row * image.height;
  // 54 is the 14-byte file header plus the 40-byte info header, and zero filling also supplies the
  // row padding.
  std::vector<std::uint8_t> out(54 + data, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, static_cast<std::uint32_t>(out.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, image.width);
  // A positive height marks the rows as bottom-up, which the loop below relies on.
  put32(22, image.height);
  out[26] = 1;
  out[28] = 24;
  put32(34, data);
  for (std::uint32_t y = 0; y < image.height; ++y)
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // File row 0 takes the last image row, and the samples are stored as blue, green, red.
      const Rgb c = pixel(image, x, image.height - 1 - y);
      std::uint8_t* p = &out[54 + y * row + x * 3];
      p[0] = c.b;
      p[1] = c.g;
      p[2] = c.r;
    }
  return out;
}

// The writer receives a three-channel image and returns a whole file. The tolerance is the allowed
// colour difference, 0 for the formats that keep samples exactly and 40 for JPEG, which does not.
struct FormatCase {
  std::string name;
  ImageFormat format;
  std::function<std::vector<std::uint8_t>(const Image&)> write;
  int tolerance;
};

// tiff_bytes needs a lambda because its default orientation argument is lost when a function is
// stored in std::function.
const std::vector<FormatCase> k_format_cases = {
    {"Jpeg", ImageFormat::Jpeg, [](const Image& i) { return media_fixtures::jpeg_bytes(i); }, 40},
    {"Png", ImageFormat::Png, media_fixtures::png_bytes, 0},
    {"Webp", ImageFormat::Webp, webp_bytes, 0},
    {"Tiff", ImageFormat::Tiff, [](const Image& i) { return tiff_bytes(i); }, 0},
    {"Gif", ImageFormat::Gif, gif_bytes, 0},
    {"Bmp", ImageFormat::Bmp, bmp_bytes, 0},
};

class DecodeImage : public testing::TestWithParam<FormatCase> {};

TEST_P(DecodeImage, DecodesRealFilesOfEachFormat) {
  // Width 37 is not a multiple of four, so the BMP rows really carry padding that the decoder has
  // to skip.
  const Image original = media_fixtures::quadrants(37, 22);
  const auto decoded = imaging::media::decode_image(GetParam().write(original), GetParam().format);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded.value().image.size(), (Size{37, 22}));
  EXPECT_EQ(decoded.value().image.channels, 3);
  expect_quadrants(decoded.value().image, GetParam().tolerance);
}

TEST_P(DecodeImage, RefusesDamagedBytesWithTheLibrarysText) {
  auto bytes = GetParam().write(media_fixtures::quadrants(37, 22));
  // Keeps 20 bytes, or half of a file shorter than 40, so the data is cut whatever size the writer
  // produced.
  bytes.resize(bytes.size() < 40 ? bytes.size() / 2 : 20);
  const auto decoded = imaging::media::decode_image(bytes, GetParam().format);
  ASSERT_FALSE(decoded);
  EXPECT_FALSE(decoded.error().empty());
}

// The prefix names this suite Formats/DecodeImage, which keeps it apart from the plain DecodeImage
// tests below. The case name ends each test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, DecodeImage, testing::ValuesIn(k_format_cases),
                         [](const auto& info) { return info.param.name; });

// Letter case in the extension does not matter, and an extension outside the supported set gives
// no format.
TEST(DecodeImage, FormatComesFromTheExtension) {
  using imaging::media::format_for_path;
  EXPECT_EQ(format_for_path("a.JPEG"), ImageFormat::Jpeg);
  EXPECT_EQ(format_for_path("a.Tif"), ImageFormat::Tiff);
  EXPECT_EQ(format_for_path("a.webp"), ImageFormat::Webp);
  EXPECT_EQ(format_for_path("a.cr3"), std::nullopt);
  // A PNG named .jpg is decoded as JPEG, and fails as one.
  EXPECT_FALSE(imaging::media::decode_image(media_fixtures::png_bytes(media_fixtures::quadrants(8, 8)),
                                            ImageFormat::Jpeg));
}

// A frame whose data ends where its descriptor should be leaves giflib with an
// error code it has no text for: the failure still reads as one.
TEST(DecodeImage, AGifErrorWithoutTextIsStillAFailure) {
  const std::vector<std::uint8_t> bytes = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                           0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00,
                                           0x00, 0x00, 0x00, 0x2C, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00,
                                           0x3B};
  const auto decoded = imaging::media::decode_image(bytes, ImageFormat::Gif);
  ASSERT_FALSE(decoded);
  EXPECT_FALSE(decoded.error().empty());
}

// A few bytes claiming a frame of hundreds of megapixels: refused before
// anything is allocated for it.
TEST(DecodeImage, AGifFrameLargerThanItsDataIsRefused) {
  std::vector<std::uint8_t> bytes = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                     0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                     0xFF, 0x7F, 0xFF, 0x1F, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  const auto decoded = imaging::media::decode_image(bytes, ImageFormat::Gif);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "GIF frame has an invalid size");
}

// A WebP header claiming a canvas of hundreds of megapixels, and no image:
// refused without allocating the canvas.
TEST(DecodeImage, AWebpCanvasWithoutAnImageIsRefused) {
  const std::vector<std::uint8_t> bytes = {0x52, 0x49, 0x46, 0x46, 0x1E, 0x01, 0x00, 0x00, 0x57, 0x45,
                                           0x42, 0x50, 0x56, 0x50, 0x38, 0x58, 0x0A, 0x00, 0x00, 0x00,
                                           0x08, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x07};
  const auto decoded = imaging::media::decode_image(bytes, ImageFormat::Webp);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "WebP image data is corrupt");
}

// A 57-byte lossless WebP claiming 16378x10237: under the limit at three
// bytes a pixel, but the lossless decoder works on four, so it is refused
// before the library allocates 670 MB.
TEST(DecodeImage, ALosslessWebpIsCountedAtFourBytesAPixel) {
  const std::vector<std::uint8_t> bytes = {
      0x52, 0x49, 0x46, 0x46, 0x30, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4C, 0x23, 0x00, 0x00,
      0x00, 0x2F, 0xF9, 0x3F, 0xFF, 0x09, 0xCD, 0x64, 0x44, 0xFF, 0x03, 0x44, 0xDA, 0x36, 0x68, 0x78, 0x76, 0xE7, 0x3F,
      0x67, 0x37, 0x30, 0xFB, 0x0A, 0xD2, 0x36, 0x60, 0x61, 0xBB, 0x13, 0x13, 0xC0, 0x8B, 0x1D, 0x6E, 0x00, 0x00};
  const auto decoded = imaging::media::decode_image(bytes, ImageFormat::Webp);
  ASSERT_FALSE(decoded);
  // The frame has 167,661,586 pixels: 502,984,758 bytes at three each and 670,646,344 at four. The
  // test holds only while the memory limit lies between those two.
  EXPECT_EQ(decoded.error(), "image of 16378x10237 exceeds the memory limit");
}

TEST(DecodeImage, ABmpLargerThanItsDataIsRefused) {
  const std::vector<std::uint8_t> bytes = {0x42, 0x4D, 0x3A, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x36, 0x00,
                                           0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x09, 0x05,
                                           0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00,
                                           0x13, 0x0B, 0x00, 0x89, 0x50, 0x4E, 0x47, 0x15, 0x0A, 0x1A, 0x0A, 0x18,
                                           0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00};
  const auto decoded = imaging::media::decode_image(bytes, ImageFormat::Bmp);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error(), "BMP image is larger than its data");
}

// A chunk declaring more bytes than the data holds: refused before libpng
// allocates what it declares (here an EXIF chunk of about a gigabyte).
TEST(DecodeImage, APngChunkLongerThanItsDataIsRefused) {
  const std::vector<std::uint8_t> header = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00,
                                            0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00,
                                            0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE};
  // 0xFFFFFFFF checks the arithmetic, since adding even a few bytes of chunk overhead in 32 bits
  // would wrap to a small number. Even 5 is too long, as just three data bytes follow the chunk
  // type.
  for (const std::uint32_t declared : {0x440000FAu, 0x7FFFFFFFu, 0xFFFFFFFFu, 5u}) {
    SCOPED_TRACE(declared);
    std::vector<std::uint8_t> bytes = header;
    // PNG lengths are stored most significant byte first, so 5 is written as 0, 0, 0, 5.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(declared >> shift));
    for (const char c : std::string("eXIfII*\0")) bytes.push_back(static_cast<std::uint8_t>(c));
    const auto decoded = imaging::media::decode_image(bytes, ImageFormat::Png);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "PNG chunk runs past the end of the data");
  }
}

// Orientation 3 is a half turn, so if the decoder applied it red would be at the bottom right.
// Turning is left to apply_orientation.
TEST(DecodeImage, TiffRowsStayAsStored) {
  const auto decoded =
      imaging::media::decode_image(tiff_bytes(media_fixtures::quadrants(20, 10), 3), ImageFormat::Tiff);
  ASSERT_TRUE(decoded) << decoded.error();
  expect_quadrants(decoded.value().image, 0);
}

TEST(DecodeImage, KeepsAlphaOnlyWhenSomethingIsTransparent) {
  Image rgba = imaging::media::to_rgba(media_fixtures::quadrants(8, 8));
  const auto opaque = imaging::media::decode_image(media_fixtures::png_bytes(rgba), ImageFormat::Png);
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque.value().image.channels, 3);
  // Index 3 is the alpha of the first pixel. One transparent pixel is enough to keep the fourth
  // channel, while the fully opaque image above came back with three.
  rgba.pixels[3] = 0;
  const auto transparent = imaging::media::decode_image(media_fixtures::png_bytes(rgba), ImageFormat::Png);
  ASSERT_TRUE(transparent);
  EXPECT_EQ(transparent.value().image.channels, 4);
}

// The decoder picks the strongest reduction whose width and height both still reach the minimum.
// For 1600x1200 a half gives 2000x1500, while a quarter would give 1000x750, too small. For
// 2001x10 even a half is one pixel too narrow, so the frame stays whole. For 256x192 it stops at
// an eighth, 500x375, although a smaller size would do.
TEST(JpegDecode, ReducesInsideTheDctOnlyAsFarAsTheMinimumAllows) {
  const auto bytes = media_fixtures::jpeg_bytes(media_fixtures::quadrants(4000, 3000));
  struct Case {
    Size minimum;
    Size decoded;
  };
  for (const auto& c : {Case{{1600, 1200}, {2000, 1500}}, Case{{400, 300}, {500, 375}}, Case{{2001, 10}, {4000, 3000}},
                        Case{{256, 192}, {500, 375}}}) {
    const auto decoded = imaging::media::jpeg::decode(bytes, [&](Size frame) {
      EXPECT_EQ(frame, (Size{4000, 3000}));
      return c.minimum;
    });
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded.value().image.size(), c.decoded);
    EXPECT_EQ(decoded.value().frame, (Size{4000, 3000}));
    expect_quadrants(decoded.value().image, 40);
  }
}

// A reduced decode of a huge frame still needs a huge buffer: the frame the
// header states is refused before the reduction is even chosen.
TEST(JpegDecode, RefusesAFrameTooLargeToDecodeWholeAtAnyScale) {
  const auto bytes = camera::jpeg_header_only(65500, 65500);
  EXPECT_EQ(imaging::media::jpeg::read_frame_size(bytes).value(), (Size{65500, 65500}));
  bool consulted = false;
  const imaging::media::jpeg::MinimumSize eighth = [&](Size) {
    consulted = true;
    return Size{1, 1};
  };
  // Covers a call without a minimum and one that asks for the strongest reduction. Both must fail
  // alike, which shows that the limit is applied to the full frame.
  for (const auto& minimum : {imaging::media::jpeg::MinimumSize(), eighth}) {
    const auto decoded = imaging::media::jpeg::decode(bytes, minimum);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "image of 65500x65500 exceeds the memory limit");
  }
  // Checked before the last call, so the flag speaks only for the two direct decodes.
  EXPECT_FALSE(consulted);
  const auto through_extension = imaging::media::decode_image(bytes, ImageFormat::Jpeg, eighth);
  ASSERT_FALSE(through_extension);
  EXPECT_EQ(through_extension.error(), "image of 65500x65500 exceeds the memory limit");
}

// 70000 does not fit the 16-bit width of a JPEG frame, and its buffer is full so that the width is
// the only reason to refuse. The second image has 5 bytes where 4 * 4 * 3 = 48 are needed.
TEST(JpegEncode, RefusesWhatJpegCannotStore) {
  EXPECT_FALSE(imaging::media::jpeg::encode(Image{70000, 1, 3, std::vector<std::uint8_t>(70000 * 3)}, 75));
  EXPECT_FALSE(imaging::media::jpeg::encode(Image{4, 4, 3, std::vector<std::uint8_t>(5)}, 75));
}

TEST(Orientation, EachCodeTurnsTheQuadrantsRight) {
  // Where the red (top-left) quadrant lands, and the resulting size, for a
  // 40×20 image.
  struct Case {
    std::uint8_t code;
    Size size;
    std::uint32_t red_x, red_y;
  };
  // The far positions 18 and 38 are one pixel in from the edge, 20 - 2 and 40 - 2. Codes 5 to 8
  // swap the sides, so the red corner and the size together identify each of the eight codes.
  // Codes 0 and 9 are out of range and leave the image as it is.
  const std::vector<Case> cases = {
      {1, {40, 20}, 1, 1},   {2, {40, 20}, 38, 1},  {3, {40, 20}, 38, 18}, {4, {40, 20}, 1, 18},
      {5, {20, 40}, 1, 1},   {6, {20, 40}, 18, 1},  {7, {20, 40}, 18, 38}, {8, {20, 40}, 1, 38},
      {0, {40, 20}, 1, 1},   {9, {40, 20}, 1, 1},
  };
  for (const auto& c : cases) {
    const Image turned = imaging::media::apply_orientation(media_fixtures::quadrants(40, 20), c.code);
    EXPECT_EQ(turned.size(), c.size) << int(c.code);
    EXPECT_EQ(imaging::media::oriented_size({40, 20}, c.code), c.size) << int(c.code);
    EXPECT_TRUE(near(pixel(turned, c.red_x, c.red_y), k_red, 0)) << int(c.code);
  }
  // Code 6 is a quarter turn clockwise: the blue (bottom-left) quadrant goes to the top left.
  EXPECT_TRUE(near(pixel(imaging::media::apply_orientation(media_fixtures::quadrants(40, 20), 6), 1, 1), k_blue, 0));
}

TEST(Resample, KeepsFlatColoursAndHitsTheSize) {
  // The targets cover a plain reduction, a tiny result, one that widens while it flattens to a
  // single row, and the unchanged size.
  for (const Size target : {Size{1600, 1067}, Size{7, 3}, Size{5000, 1}, Size{3000, 2000}}) {
    const auto out = imaging::media::resize_lanczos3(media_fixtures::solid(3000, 2000, {10, 128, 250}), target.width,
                                                     target.height);
    ASSERT_TRUE(out);
    EXPECT_EQ(out.value().size(), target);
    for (std::size_t i = 0; i < out.value().pixels.size(); i += 3)
      ASSERT_TRUE(near({out.value().pixels[i], out.value().pixels[i + 1], out.value().pixels[i + 2]}, {10, 128, 250}, 1));
  }
  // The two failures are told apart by stage: pixels that do not fill the image are a Source
  // error, and a target width of 0 is a Resize error.
  const auto bad_source = imaging::media::resize_lanczos3(Image{4, 4, 3, {}}, 2, 2);
  ASSERT_FALSE(bad_source);
  EXPECT_EQ(bad_source.error().stage, imaging::media::ResampleError::Stage::Source);
  const auto bad_size = imaging::media::resize_lanczos3(media_fixtures::solid(4, 4, {}), 0, 2);
  ASSERT_FALSE(bad_size);
  EXPECT_EQ(bad_size.error().stage, imaging::media::ResampleError::Stage::Resize);
}

TEST(Resample, ReducesEdgesWithoutShiftingThem) {
  const auto out = imaging::media::resize_lanczos3(media_fixtures::quadrants(4000, 3000), 400, 300);
  ASSERT_TRUE(out);
  expect_quadrants(out.value(), 2);
  // The colour edge at x = 2000 lands at 200, between pixels 199 and 200. Columns 197 and 202 are
  // each the third pixel from it, so a shift either way would upset one side. The tolerance is
  // wider than at the corners because Lanczos filtering ripples near an edge.
  EXPECT_TRUE(near(pixel(out.value(), 197, 10), k_red, 8));
  EXPECT_TRUE(near(pixel(out.value(), 202, 10), k_green, 8));
}

// No orientation, an invalid code such as 9 and a missing file all give 1, so callers get a usable
// code without handling an error.
TEST(PreviewSourceOrientation, ComesFromTheFilesExif) {
  test_support::TempDir dir;
  const auto write = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir.path() / name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  };
  const auto& source = imaging::media::default_preview_source();
  const auto jpeg = media_fixtures::jpeg_bytes(media_fixtures::solid(8, 8, {}));
  EXPECT_EQ(source.file_orientation(write("plain.jpg", jpeg)), 1);
  EXPECT_EQ(source.file_orientation(write("six.jpg", media_fixtures::with_orientation(jpeg, 6))), 6);
  EXPECT_EQ(source.file_orientation(write("bad.jpg", media_fixtures::with_orientation(jpeg, 9))), 1);
  EXPECT_EQ(source.file_orientation(write("eight.tif", tiff_bytes(media_fixtures::solid(4, 4, {}), 8))), 8);
  EXPECT_EQ(source.file_orientation(dir.path() / "missing.jpg"), 1);
}

}  // namespace
