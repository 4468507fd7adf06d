/*
 * Runs check_edit_bytes over whole, damaged and mislabelled images and compares the result as one
 * line of text. The whole images are built once at start-up, and most damaged ones are derived
 * from them by cutting with head and joining with then. outcome turns a result into text: the
 * error as it stands, or the size with a note when decoded pixels came along, as they do for PNG
 * and WebP but not for JPEG. Two further tests cut whole images at each shorter length and map
 * file names to formats.
 */
#include "imaging/edit_bridge/inbox_edit_check.hpp"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <string>
#include <vector>

#include "imaging/media/image_fixtures.hpp"
#include "support/camera_fixtures.hpp"

namespace imaging::edit_bridge::inbox_edit {
namespace {

using Bytes = std::vector<std::uint8_t>;
using media::ImageFormat;

Bytes webp_bytes(const media::Image& image) {
  std::uint8_t* encoded = nullptr;
  // The stride is three bytes a pixel with no padding, 60 bytes for a row 20 pixels wide. The
  // encoder allocates the output, so it is copied and then given back with WebPFree.
  const auto size = WebPEncodeLosslessRGB(image.pixels.data(), static_cast<int>(image.width),
                                          static_cast<int>(image.height), static_cast<int>(image.width * 3), &encoded);
  Bytes out(encoded, encoded + size);
  WebPFree(encoded);
  return out;
}

// Taking the bytes by value leaves the shared images untouched. A size beyond the end would pad
// with zeros instead of cutting, so callers pass a smaller one.
Bytes head(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

Bytes then(Bytes bytes, const Bytes& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

std::string outcome(const Bytes& bytes, ImageFormat format) {
  const auto checked = check_edit_bytes(bytes, format);
  if (!checked) return checked.error();
  const auto& edit = checked.value();
  return "taken " + std::to_string(edit.size.width) + "x" + std::to_string(edit.size.height) +
         (edit.pixels ? " with pixels" : "");
}

struct EditCase {
  std::string name;  // the test id
  Bytes bytes;
  ImageFormat format;
  std::string expected;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failing case
// would print its fields or raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) { *out << c.name; }

// These must stay above k_edit_cases, which copies them: objects in one file are initialised from
// top to bottom.
const Bytes k_jpeg = test_support::camera::jpeg(64, 48);
const Bytes k_png = media_fixtures::png_bytes(media_fixtures::quadrants(20, 10));
const Bytes k_webp = webp_bytes(media_fixtures::quadrants(20, 10));

// The cuts are chosen by structure. The last 2 bytes of a JPEG are its end marker, and the last 12
// of a PNG are the IEND chunk: length, type and checksum of 4 bytes each. WebpWithBadData keeps 30
// bytes and fills up with zeros to the old length, so the size in the header still holds and the
// image data itself is at issue. At 16378x10237, three bytes a pixel make 502984758 bytes and four
// make 670646344; the memory limit lies between them.
const std::vector<EditCase> k_edit_cases = {
    {"Jpeg", k_jpeg, ImageFormat::Jpeg, "taken 64x48"},
    {"JpegWithBytesAfterItsEnd", then(k_jpeg, {0, 0, 'x'}), ImageFormat::Jpeg, "taken 64x48"},
    {"Png", k_png, ImageFormat::Png, "taken 20x10 with pixels"},
    {"Webp", k_webp, ImageFormat::Webp, "taken 20x10 with pixels"},
    {"Text", {'h', 'e', 'l', 'l', 'o'}, ImageFormat::Jpeg, "Not a JPEG file: starts with 0x68 0x65"},
    {"JpegCutShort", head(k_jpeg, k_jpeg.size() - 2), ImageFormat::Jpeg,
     "JPEG data ends before its end-of-image marker"},
    {"JpegClaimingAHugeSize", test_support::camera::jpeg_claiming(k_jpeg, 65500, 65500), ImageFormat::Jpeg,
     "image of 65500x65500 exceeds the memory limit"},
    {"PngWithoutItsLastChunk", head(k_png, k_png.size() - 12), ImageFormat::Png,
     "PNG data ends before its IEND chunk"},
    {"WebpCutShort", head(k_webp, k_webp.size() - 1), ImageFormat::Webp,
     "WebP data ends before the size its header gives"},
    {"WebpWithBadData", then(head(k_webp, 30), Bytes(k_webp.size() - 30, 0)), ImageFormat::Webp,
     "WebP image data is corrupt"},
    // Lossless, 16378x10237: its three bytes a pixel fit the limit, the
    // decoder's four do not.
    {"WebpBeyondTheDecodeLimit",
     {0x52, 0x49, 0x46, 0x46, 0x30, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x56, 0x50, 0x38, 0x4C, 0x23, 0x00, 0x00,
      0x00, 0x2F, 0xF9, 0x3F, 0xFF, 0x09, 0xCD, 0x64, 0x44, 0xFF, 0x03, 0x44, 0xDA, 0x36, 0x68, 0x78, 0x76, 0xE7, 0x3F,
      0x67, 0x37, 0x30, 0xFB, 0x0A, 0xD2, 0x36, 0x60, 0x61, 0xBB, 0x13, 0x13, 0xC0, 0x8B, 0x1D, 0x6E, 0x00, 0x00},
     ImageFormat::Webp, "image of 16378x10237 exceeds the memory limit"},
    // The same kind of bitstream right after the file header, without a
    // chunk header of its own: the decoder takes it all the same.
    {"WebpBareBitstreamBeyondTheDecodeLimit",
     {0x52, 0x49, 0x46, 0x46, 0x30, 0x00, 0x00, 0x00, 0x57, 0x45, 0x42, 0x50, 0x2F, 0xFF, 0xFF, 0xFF, 0x09, 0xCD, 0x64,
      0x44, 0xFF, 0x03, 0x44, 0xDA, 0x36, 0x68, 0x78, 0x76, 0xE7, 0x3F, 0x67, 0x37, 0x30, 0xFB, 0xBB, 0x13, 0xFB, 0xD6,
      0x01, 0x33, 0x27, 0x10, 0x00, 0x36, 0x7B, 0x1A, 0x00, 0xE0, 0x61, 0x00, 0x00, 0x00, 0x86, 0x00, 0x05, 0x00},
     ImageFormat::Webp, "image of 16384x10240 exceeds the memory limit"},
    {"JpegNamedPng", k_jpeg, ImageFormat::Png, "not a PNG file"},
    {"PngNamedWebp", k_png, ImageFormat::Webp, "not a WebP file"},
    {"Tiff", k_jpeg, ImageFormat::Tiff, "not a JPEG, PNG or WebP image"},
};

class CheckEdit : public testing::TestWithParam<EditCase> {};

TEST_P(CheckEdit, GivesExpectedOutcome) { EXPECT_EQ(outcome(GetParam().bytes, GetParam().format), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Cases, CheckEdit, testing::ValuesIn(k_edit_cases), [](const auto& info) { return info.param.name; });

TEST(CheckEdit, EveryCutOfAWholeImageIsRefused) {
  // With an EXIF block in the JPEG, some cuts fall inside metadata as well as image data.
  const auto exif = test_support::camera::exif_tiff(test_support::camera::typical_exif());
  const std::pair<Bytes, ImageFormat> wholes[] = {
      {test_support::camera::jpeg(40, 30, exif), ImageFormat::Jpeg}, {k_png, ImageFormat::Png}, {k_webp, ImageFormat::Webp}};
  for (const auto& [whole, format] : wholes) {
    // The whole image has to pass first, or the refusals below would prove nothing about the cuts.
    ASSERT_TRUE(check_edit_bytes(whole, format)) << static_cast<int>(format);
    // Starts at 0, so empty input is covered too, and stops one byte short of the whole.
    for (std::size_t size = 0; size < whole.size(); ++size)
      EXPECT_FALSE(check_edit_bytes(head(whole, size), format)) << static_cast<int>(format) << " cut at " << size;
  }
}

// Only the extension counts, in any letter case and with or without a folder in front. A name with
// another extension, or with none, gives no format.
TEST(CheckEdit, FormatsFollowTheName) {
  EXPECT_EQ(edit_format_for("a/IMG_1.JPEG"), ImageFormat::Jpeg);
  EXPECT_EQ(edit_format_for("IMG_1.Png"), ImageFormat::Png);
  EXPECT_EQ(edit_format_for("IMG_1.webp"), ImageFormat::Webp);
  EXPECT_FALSE(edit_format_for("IMG_1.tif"));
  EXPECT_FALSE(edit_format_for("IMG_1"));
}

}  // namespace
}  // namespace imaging::edit_bridge::inbox_edit
