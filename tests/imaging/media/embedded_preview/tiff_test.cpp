/*
 * Checks how the TIFF walker moves through image directories and which JPEG ranges it reports.
 * Each test lays out directories with TiffLayout, usually from the last one back so that an offset
 * exists before something points to it, then sets the first directory and scans the bytes. The
 * candidate lists are compared in order, so they also record the order of the walk. The remaining
 * tests cover the tag rules, the limits on chains and nesting, and the header variants.
 */
#include "imaging/media/embedded_preview/tiff.hpp"

#include <gtest/gtest.h>

#include "support/camera_fixtures.hpp"

namespace imaging::media::embedded_preview::tiff {
namespace {

namespace cam = test_support::camera;
namespace tag = cam::tag;

// Builds the two fields that name one JPEG range. The numbers serve as labels for a directory:
// many point past the end of the small test file, and the scan still reports them because it does
// not check ranges.
std::vector<cam::Field> pair(std::uint32_t offset, std::uint32_t length) {
  return {cam::long_(tag::k_jpeg_offset, offset), cam::long_(tag::k_jpeg_length, length)};
}

std::vector<JpegLoc> locs(std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> list) {
  std::vector<JpegLoc> out;
  for (const auto& [o, l] : list) out.push_back({o, l});
  return out;
}

base::Result<Scan, errors::ImagingError> scan_bytes(const cam::Bytes& bytes) {
  const SliceSource source(bytes);
  return scan(source);
}

TEST(TiffScan, CycleVisitsEachIfdOnce) {
  cam::TiffLayout t;
  const auto ifd1 = t.ifd(pair(200, 20));
  const auto ifd0 = t.ifd(pair(100, 10), ifd1);
  // The first directory needs the second one's offset, so the link back can be set only after both
  // exist. The walk then reads 100, 200, meets the first directory again and stops.
  t.set_next(ifd1, ifd0);
  t.set_first_ifd(ifd0);
  const auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidates, locs({{100, 10}, {200, 20}}));
}

TEST(TiffScan, ChainOfFortyIsCutAfterThirtyTwo) {
  cam::TiffLayout t;
  std::uint32_t next = 0;
  // Built from the tail: directory 40 gets a next offset of 0, and directory 1 comes last and
  // becomes the first to be read. Cutting after 32 makes the last candidate 32 * 100 = 3200 with
  // length 32.
  for (std::uint32_t i = 40; i >= 1; --i) next = t.ifd(pair(i * 100, i), next);
  t.set_first_ifd(next);
  const auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->candidates.size(), 32u);
  EXPECT_EQ(r->candidates.back(), (JpegLoc{3200, 32}));
}

TEST(TiffScan, OversizedCountFailsInTheFirstIfdAndDropsOnlyALaterOne) {
  {
    cam::TiffLayout t;
    // With the first directory refused there is nothing to report, so the scan fails.
    t.set_first_ifd(t.ifd_count_only(1025));
    const auto r = scan_bytes(t.take());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "RAW decode failed: IFD declares 1025 entries");
  }
  {
    cam::TiffLayout t;
    // The same bad directory reached through a sub-directory pointer loses only itself, and the
    // candidate of its parent stays.
    const auto bad = t.ifd_count_only(1025);
    auto fields = pair(100, 10);
    fields.push_back(cam::long_(tag::k_sub_ifds, bad));
    t.set_first_ifd(t.ifd(fields));
    const auto r = scan_bytes(t.take());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->candidates, locs({{100, 10}}));
  }
}

TEST(TiffScan, TruncatedFirstIfdFailsTheWalkButATruncatedNextIfdDoesNot) {
  cam::TiffLayout t;
  // The next offset lies far past the end of the file. The first directory was already read by
  // then, so its candidate is kept.
  t.set_first_ifd(t.ifd(pair(100, 10), 0xFFFF00));
  const auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidates, locs({{100, 10}}));

  cam::TiffLayout u;
  // Here the same offset is used for the first directory, and the scan has nothing to fall back
  // on.
  u.set_first_ifd(0xFFFF00);
  const auto bad = scan_bytes(u.take());
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), errors::ImagingErrorKind::RawDecode);
}

struct StripCase {
  std::string name;
  std::vector<cam::Field> fields;
  std::vector<JpegLoc> expected;
};

class IfdCandidates : public testing::TestWithParam<StripCase> {};

// Each case is a file with a single directory, so the candidates depend on its fields alone and
// not on the order of a walk.
TEST_P(IfdCandidates, FollowTheTagRules) {
  cam::TiffLayout t;
  t.set_first_ifd(t.ifd(GetParam().fields));
  const auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidates, GetParam().expected);
}

// Describes one strip of 50 bytes at 500. Passing no photometric value leaves the field out
// altogether, which is a different case from any value it could hold.
std::vector<cam::Field> strip(std::uint16_t compression, std::optional<std::uint16_t> photometric) {
  std::vector<cam::Field> f = {cam::short_(tag::k_compression, compression), cam::long_(tag::k_strip_offsets, 500),
                               cam::long_(tag::k_strip_byte_counts, 50)};
  if (photometric) f.push_back(cam::short_(tag::k_photometric, *photometric));
  return f;
}

// A JPEG-compressed strip counts as a preview unless its photometric value marks it as sensor
// data; with that field absent it is accepted. The mixed case adds the strip first but expects the
// pair first, so the order of results follows the rules and not the fields. Its last field holds
// the bytes 00 10 00 00, little-endian 4096, as the offset, and its count of 5000 is the length. A
// count of 4 is refused: such a value sits inside the field itself, so there is no offset to
// follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, IfdCandidates,
    testing::ValuesIn(std::vector<StripCase>{
        {"JpegPair", pair(100, 10), locs({{100, 10}})},
        {"JpegPairAsShorts", {cam::short_(tag::k_jpeg_offset, 100), cam::short_(tag::k_jpeg_length, 10)},
         locs({{100, 10}})},
        {"JpegPairWithCountTwo",
         {cam::raw_field(tag::k_jpeg_offset, 4, 2, {100, 0, 0, 0}), cam::raw_field(tag::k_jpeg_length, 4, 2, {10, 0, 0, 0})},
         {}},
        {"JpegOffsetWithoutLength", {cam::long_(tag::k_jpeg_offset, 100)}, {}},
        {"StripJpegCfaIsSensorData", strip(7, 32803), {}},
        {"StripJpegLinearRawIsSensorData", strip(7, 34892), {}},
        {"StripJpegYCbCr", strip(7, 6), locs({{500, 50}})},
        {"StripOldJpeg", strip(6, 2), locs({{500, 50}})},
        {"StripWithoutPhotometric", strip(7, std::nullopt), locs({{500, 50}})},
        {"StripUncompressed", strip(1, 2), {}},
        {"PairThenStripThenJpgFromRaw",
         [] {
           auto f = strip(6, 2);
           for (const auto& p : pair(100, 10)) f.push_back(p);
           f.push_back(cam::raw_field(tag::k_jpg_from_raw, 7, 5000, {0x00, 0x10, 0, 0}));
           return f;
         }(),
         locs({{100, 10}, {500, 50}, {4096, 5000}})},
        {"JpgFromRawTooShort", {cam::raw_field(tag::k_jpg_from_raw, 7, 4, {1, 2, 3, 4})}, {}},
        {"JpgFromRawWrongType", {cam::long_(tag::k_jpg_from_raw, 4096)}, {}},
    }),
    [](const auto& info) { return info.param.name; });

TEST(TiffScan, SubIfdsAreWalkedBeforeTheNextIfdLastListedFirst) {
  cam::TiffLayout t;
  const auto a = t.ifd(pair(1, 10));
  const auto b = t.ifd(pair(2, 10));
  const auto next = t.ifd(pair(3, 10));
  auto fields = pair(0, 10);
  fields.push_back(cam::longs(tag::k_sub_ifds, {a, b}));
  t.set_first_ifd(t.ifd(fields, next));
  const auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  // Of the two listed sub-directories the later one, b, is read first, and both come before the
  // next directory. Changing the walk to first-in, first-out would change this order.
  EXPECT_EQ(r->candidates, locs({{0, 10}, {2, 10}, {1, 10}, {3, 10}}));
}

TEST(TiffScan, SubIfdsBeyondSixteenOrDepthThreeAreNotFollowed) {
  cam::TiffLayout t;
  std::vector<std::uint32_t> seventeen;
  for (std::uint32_t i = 0; i < 17; ++i) seventeen.push_back(t.ifd(pair(900 + i, 10)));
  // A chain of sub-IFDs four deep under IFD0.
  const auto d4 = t.ifd(pair(4, 10));
  auto d3_fields = pair(3, 10);
  d3_fields.push_back(cam::long_(tag::k_sub_ifds, d4));
  const auto d3 = t.ifd(d3_fields);
  auto d2_fields = pair(2, 10);
  d2_fields.push_back(cam::long_(tag::k_sub_ifds, d3));
  const auto d2 = t.ifd(d2_fields);
  auto d1_fields = pair(1, 10);
  d1_fields.push_back(cam::long_(tag::k_sub_ifds, d2));
  // This directory carries a second sub-directory field, with seventeen entries.
  d1_fields.push_back(cam::longs(tag::k_sub_ifds, seventeen));
  const auto d1 = t.ifd(d1_fields);
  auto ifd0 = pair(0, 10);
  ifd0.push_back(cam::long_(tag::k_sub_ifds, d1));
  t.set_first_ifd(t.ifd(ifd0));
  const auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  // None of the 900-range offsets appears, so nothing is taken from the list of seventeen. The
  // chain is followed through depth three, which leaves out only the directory with offset 4.
  EXPECT_EQ(r->candidates, locs({{0, 10}, {1, 10}, {2, 10}, {3, 10}}));
}

TEST(TiffScan, OrientationAndJpgFromRawComeFromTheFirstIfdOnly) {
  cam::TiffLayout t;
  // The sub-directory holds an orientation and an embedded JPEG range that would both be accepted
  // in the first directory, so their absence from the result is due to position alone.
  const auto sub = t.ifd({cam::short_(tag::k_orientation, 6), cam::raw_field(tag::k_jpg_from_raw, 7, 99, {0, 1, 0, 0})});
  t.set_first_ifd(t.ifd({cam::long_(tag::k_sub_ifds, sub)}));
  auto r = scan_bytes(t.take());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->orientation, 1);
  EXPECT_FALSE(r->jpg_from_raw);
  EXPECT_TRUE(r->candidates.empty());

  // Values outside 1 to 8 fall back to 1. The big-endian layout also shows that a short value is
  // read in the file's own byte order.
  for (const auto& [value, expected] : std::vector<std::pair<std::uint16_t, int>>{{8, 8}, {9, 1}, {0, 1}}) {
    cam::TiffLayout u(cam::Order::Big);
    u.set_first_ifd(u.ifd({cam::short_(tag::k_orientation, value)}));
    r = scan_bytes(u.take());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->orientation, expected) << value;
    EXPECT_EQ(r->order, ByteOrder::Big);
  }
}

TEST(TiffScan, HeaderNamesTheVariant) {
  const auto header = [](std::string_view magic) {
    // The first two letters choose the byte order of everything written after the header, so
    // header and content agree.
    cam::TiffLayout t(magic.substr(0, 2) == "MM" ? cam::Order::Big : cam::Order::Little, magic);
    t.set_first_ifd(t.ifd({}));
    return scan_bytes(t.take());
  };
  // The length of 4 is given because the magic ends in a zero byte, where a plain string literal
  // would be cut short.
  EXPECT_EQ(header(std::string_view("II*\0", 4))->variant, Variant::Standard);
  EXPECT_EQ(header(std::string_view("IIU\0", 4))->variant, Variant::Rw2);
  EXPECT_EQ(header("IIRO")->variant, Variant::Orf);
  EXPECT_EQ(header("IIRS")->variant, Variant::Orf);
  EXPECT_EQ(header("MMOR")->variant, Variant::Orf);
  EXPECT_EQ(header(std::string_view("II+\0", 4)).error().message(), "RAW decode failed: not a TIFF container");
  // The big-endian spelling is MMOR, so swapping only the byte-order letters of IIRO does not give
  // a known header.
  EXPECT_EQ(header("MMRO").error().message(), "RAW decode failed: not a TIFF container");
}

}  // namespace
}  // namespace imaging::media::embedded_preview::tiff
