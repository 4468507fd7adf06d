/*
 * Tests reading EXIF from photo containers and from bare TIFF data. The container table runs each
 * format through the in-memory reader and the file reader and expects the same summary from both,
 * whether it is values or an error text. The parse_tiff tests then look at damage, size limits and
 * pointer loops, where the reader should keep what it can and refuse only what leaves it nothing.
 * The last test covers how an orientation is accepted.
 */
#include "imaging/media/exif/container.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "imaging/media/exif/display.hpp"
#include "imaging/media/exif/tiff_reader.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace imaging::media::exif {
namespace {

namespace cam = test_support::camera;
namespace tag = cam::tag;

// "make|lens|orientation" as read, or the error text.
std::string summary(const base::Result<Exif, ExifError>& r) {
  if (!r) return r.error().message();
  // A field is looked up by context and tag together, since the same tag number can occur in more
  // than one directory. A missing field shows as "-", which keeps it distinct from an empty value.
  const auto text = [&](Context c, std::uint16_t t) {
    const Field* f = r->find(c, t);
    return f ? display_text(*f) : std::string("-");
  };
  const auto o = orientation(*r);
  return text(Context::Tiff, tag::k_make) + "|" + text(Context::Exif, tag::k_lens_model) + "|" +
         (o ? std::to_string(*o) : "-");
}

// The inner quotes belong to the expected text, because display_text puts them around string
// values; the orientation is a plain number.
const std::string k_typical = R"("Canon"|"RF24-70mm F2.8 L IS USM"|6)";

struct ContainerCase {
  std::string name;
  std::function<cam::Bytes()> make;
  std::string expected;
};

class ReadContainer : public testing::TestWithParam<ContainerCase> {};

TEST_P(ReadContainer, FindsTheExifInMemoryAndInAFile) {
  const auto bytes = GetParam().make();
  EXPECT_EQ(summary(read_container(std::span<const std::uint8_t>(bytes))), GetParam().expected);
  test_support::TempDir dir;
  cam::write_file(dir / "photo", bytes);
  // The file has no extension, so the format must be recognised from its bytes here as well.
  EXPECT_EQ(summary(read_container_file(dir / "photo")), GetParam().expected);
}

cam::Bytes typical_tiff(cam::Order order = cam::Order::Little) { return cam::exif_tiff(cam::typical_exif(6), order); }

// CR3 opens with a file type box as HEIF does, and ORF resembles TIFF, yet both count as unknown
// here. In the cut JPEG the TIFF data starts at 12: two bytes each for the start of image, the
// marker and the length, then six for the EXIF prefix. Reading 250 bytes from there needs 262, and
// only 60 are left. The PNG without EXIF still has an empty EXIF chunk, so its error is about the
// TIFF header. The bad TIFF points to a directory at 255 in 8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Containers, ReadContainer,
    testing::ValuesIn(std::vector<ContainerCase>{
        {"Jpeg", [] { return cam::jpeg(32, 16, typical_tiff()); }, k_typical},
        {"JpegBigEndianExif", [] { return cam::jpeg(32, 16, typical_tiff(cam::Order::Big)); }, k_typical},
        {"JpegExifAfterOtherSegments", [] { return cam::jpeg_header_only(40, 30, 0xC0, 8, typical_tiff()); }, k_typical},
        {"JpegWithoutExif", [] { return cam::jpeg(32, 16); }, "no EXIF data found"},
        {"TiffLittle", [] { return typical_tiff(); }, k_typical},
        {"TiffBig", [] { return typical_tiff(cam::Order::Big); }, k_typical},
        {"Cr2",
         [] {
           cam::RawSpec spec;
           spec.orientation = 6;
           return cam::tiff_raw(cam::TiffShape::Cr2, spec);
         },
         k_typical},
        {"Png", [] { return cam::png_with_exif(typical_tiff()); }, k_typical},
        {"WebpPlain", [] { return cam::webp_with_exif(typical_tiff(), false); }, k_typical},
        {"WebpWithPrefix", [] { return cam::webp_with_exif(typical_tiff(), true); }, k_typical},
        {"Heif", [] { return cam::heif_with_exif(typical_tiff()); }, k_typical},
        {"Cr3IsNotHeif", [] { return cam::cr3(); }, "unknown image format"},
        {"Orf", [] { return cam::orf(); }, "unknown image format"},
        {"Empty", [] { return cam::Bytes{}; }, "unknown image format"},
        {"TruncatedJpeg", [] { return cam::Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00}; }, "truncated JPEG"},
        {"TruncatedExifSegment",
         [] {
           auto j = cam::jpeg(32, 16, typical_tiff());
           j.resize(60);
           return j;
         },
         "truncated data: read of 250 bytes at 12 runs past the end of the file (60)"},
        {"PngWithoutExif",
         [] {
           auto p = cam::png_with_exif({});
           return p;
         },
         "invalid TIFF header"},
        {"TiffWithBadIfd0", [] { return cam::Bytes{'I', 'I', 42, 0, 0xFF, 0, 0, 0}; },
         "truncated data: read of 2 bytes at 255 runs past the end of the file (8)"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(ParseTiff, KeepsIfd0WhenTheExifDirectoryIsDamagedAndSkipsUnreadableValues) {
  cam::TiffLayout t;
  // Four fields, three of them damaged: the EXIF pointer leads past the end, the model's 40
  // characters do not fit in the field and their offset is 0xFFFFF0, and the last field has type
  // 99. Each costs only its own data, so the make must still be readable.
  t.set_first_ifd(t.ifd({cam::ascii(tag::k_make, "Nikon"), cam::long_(tag::k_exif_ifd, 0xFFFFFF),
                         cam::raw_field(tag::k_model, 2, 40, {0xF0, 0xFF, 0xFF, 0x00}),
                         cam::raw_field(tag::k_lens_model, 99, 1, {1, 0, 0, 0})}));
  const auto bytes = t.take();
  const auto r = parse_tiff(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(r);
  ASSERT_NE(r->find(Context::Tiff, tag::k_make), nullptr);
  EXPECT_EQ(r->find(Context::Tiff, tag::k_model), nullptr);       // value past the end
  EXPECT_EQ(r->find(Context::Tiff, tag::k_lens_model), nullptr);  // unknown type
  EXPECT_EQ(r->find(Context::Exif, tag::k_lens_model), nullptr);
}

TEST(ParseTiff, LeavesOutValuesOverSixtyFourKibibytes) {
  cam::ExifSpec spec;
  // The make has 70,000 characters, more than 65,536, and is left out without an error. The model
  // after it shows that reading goes on.
  spec.ifd0 = {cam::ascii(tag::k_make, std::string(70'000, 'x')), cam::ascii(tag::k_model, "Z 9")};
  const auto bytes = cam::exif_tiff(spec);
  const auto r = parse_tiff(std::span<const std::uint8_t>(bytes));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->find(Context::Tiff, tag::k_make), nullptr);
  EXPECT_NE(r->find(Context::Tiff, tag::k_model), nullptr);
}

TEST(ParseTiff, RefusesOtherMagicNumbers) {
  const auto orf = cam::orf();
  // The ORF file has a valid byte order and fails at the magic number that follows. The junk below
  // fails one step earlier, at the byte order itself.
  EXPECT_EQ(parse_tiff(std::span<const std::uint8_t>(orf)).error().message(), "invalid TIFF magic");
  const cam::Bytes junk = {'X', 'X', 42, 0, 8, 0, 0, 0};
  EXPECT_EQ(parse_tiff(std::span<const std::uint8_t>(junk)).error().message(), "invalid TIFF byte order");
}

TEST(ParseTiff, WalksWithinTheSharedLimits) {
  // More entries than any camera writes: IFD0 itself is refused.
  cam::TiffLayout crowded;
  crowded.set_first_ifd(crowded.ifd_count_only(1025));
  const auto crowded_bytes = crowded.take();
  EXPECT_EQ(parse_tiff(std::span<const std::uint8_t>(crowded_bytes)).error().message(), "IFD declares 1025 entries");

  // An EXIF pointer back at IFD0 is not read twice.
  const cam::Bytes looped = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0};
  const auto r = parse_tiff(std::span<const std::uint8_t>(looped));
  ASSERT_TRUE(r);
  EXPECT_NE(r->find(Context::Tiff, tag::k_exif_ifd), nullptr);
  // Had the directory been read a second time as EXIF, its pointer field would also be found in
  // this context.
  EXPECT_EQ(r->find(Context::Exif, tag::k_exif_ifd), nullptr);
}

TEST(Orientation, IsTheFirstValueOfAnIntegerFieldInOneToEight) {
  const auto orientation_of = [](cam::Field f) {
    cam::ExifSpec spec;
    spec.ifd0 = {std::move(f)};
    const auto bytes = cam::exif_tiff(spec);
    const auto r = parse_tiff(std::span<const std::uint8_t>(bytes));
    const auto o = orientation(*r);
    // Zero stands for no orientation, which is clear because valid values start at 1.
    return o ? int{*o} : 0;
  };
  EXPECT_EQ(orientation_of(cam::short_(tag::k_orientation, 6)), 6);
  EXPECT_EQ(orientation_of(cam::long_(tag::k_orientation, 8)), 8);
  EXPECT_EQ(orientation_of(cam::byte(tag::k_orientation, 3)), 3);
  EXPECT_EQ(orientation_of(cam::short_(tag::k_orientation, 9)), 0);
  // The value 6/1 equals 6 but is still refused, as the field has to be of an integer type. Byte,
  // short and long are all accepted above.
  EXPECT_EQ(orientation_of(cam::rational(tag::k_orientation, 6, 1)), 0);
}

}  // namespace
}  // namespace imaging::media::exif
