/*
 * Checks the CR3 box scanner against files built in memory, from the whole scan down to the box
 * lister beneath it. The scan tests build a file from a spec, change one trait, and run it through
 * scan_bytes, then compare candidate ranges, metadata blocks and orientation with what the fixture
 * wrote. The table-driven tests call list_boxes directly with hand-made headers and compare a
 * compact text of its boxes, or its error. Together they fix which damage is tolerated, which
 * drops one box and which fails the whole walk.
 */
#include "imaging/media/embedded_preview/bmff.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/camera_fixtures.hpp"

namespace imaging::media::embedded_preview::bmff {
namespace {

namespace cam = test_support::camera;

// The source lives only for this call, and many callers pass a temporary file too, so the tests
// rely on the scan result being usable after both are gone.
base::Result<Cr3Scan, errors::ImagingError> scan_bytes(const cam::Bytes& bytes) {
  const SliceSource source(bytes);
  return scan(source);
}

// The bound is tested first, so the three indexed reads stay inside the file even for a wrong
// offset. The third byte, 0xFF, is the start of the marker that follows the start-of-image marker.
bool starts_jpeg(const cam::Bytes& file, const JpegLoc& loc) {
  return loc.offset + 3 <= file.size() && file[loc.offset] == 0xFF && file[loc.offset + 1] == 0xD8 &&
         file[loc.offset + 2] == 0xFF;
}

cam::Bytes u32be(std::uint32_t v) { return cam::Writer(cam::Order::Big).u32(v).take(); }

TEST(Cr3Scan, FindsPreviewTracksAndBothMetadataBlocks) {
  auto spec = cam::typical_cr3();
  spec.orientation = 6;
  const auto file = cam::cr3(spec);
  const auto r = scan_bytes(file);
  ASSERT_TRUE(r);
  // In file order: the movie box's two tracks (a JPEG, then sensor data), then
  // the preview box.
  ASSERT_EQ(r->candidates.size(), 3u);
  EXPECT_TRUE(starts_jpeg(file, r->candidates[0]));
  // The scan reports the sensor-data track as a candidate as well, since it does not judge
  // content. Telling JPEGs from other samples is left to whoever probes the candidates.
  EXPECT_FALSE(starts_jpeg(file, r->candidates[1]));
  EXPECT_EQ(r->candidates[1].length, 65u);
  EXPECT_TRUE(starts_jpeg(file, r->candidates[2]));
  EXPECT_EQ(r->orientation, 6);
  ASSERT_EQ(r->exif_blobs.size(), 2u);
  EXPECT_EQ(r->exif_blobs[0].form, ExifBlobForm::Tiff);
  // The expected first block is rebuilt independently and compared byte for byte, so the scan must
  // hand the block over unaltered. Its orientation has to match the 6 set in the spec above.
  cam::ExifSpec cmt1;
  cmt1.ifd0 = {cam::ascii(cam::tag::k_make, "Canon"), cam::ascii(cam::tag::k_model, "Canon EOS R5"),
               cam::short_(cam::tag::k_orientation, 6)};
  EXPECT_EQ(r->exif_blobs[0].bytes, cam::exif_tiff(cmt1));
  EXPECT_EQ(r->exif_blobs[1].bytes, cam::exif_tiff(spec.cmt2));
}

// Both files come from the same spec and differ in one flag, so any difference in offsets is due
// to the wider table entries alone.
TEST(Cr3Scan, SixtyFourBitChunkOffsetsAreRead) {
  auto spec = cam::typical_cr3();
  spec.use_co64 = true;
  const auto with_co64 = scan_bytes(cam::cr3(spec));
  spec.use_co64 = false;
  const auto with_stco = scan_bytes(cam::cr3(spec));
  ASSERT_TRUE(with_co64 && with_stco);
  ASSERT_EQ(with_co64->candidates.size(), 3u);
  // The co64 boxes are 4 bytes longer each, so the samples move by 8.
  EXPECT_EQ(with_co64->candidates[0].offset, with_stco->candidates[0].offset + 8);
  EXPECT_EQ(with_co64->candidates[1].offset, with_stco->candidates[1].offset + 8);
}

TEST(Cr3Scan, OnlyTheFirstEightTracksCount) {
  auto spec = cam::typical_cr3();
  spec.tracks = 10;
  const auto r = scan_bytes(cam::cr3(spec));
  ASSERT_TRUE(r);
  // One preview box plus eight of the ten tracks gives nine. The track limit does not use up the
  // preview box's place.
  EXPECT_EQ(r->candidates.size(), 1u + 8u);
}

TEST(Cr3Scan, MetadataBlockOverOneMebibyteIsLeftOutButTheOtherStays) {
  auto spec = cam::typical_cr3();
  spec.orientation = 3;
  spec.cmt1_padding = 2 * 1024 * 1024;
  const auto r = scan_bytes(cam::cr3(spec));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exif_blobs.size(), 1u);
  EXPECT_EQ(r->exif_blobs[0].bytes, cam::exif_tiff(spec.cmt2));
  // The orientation of 3 was written into the block that is now too large, so the scan falls back
  // to 1, the value for an upright image.
  EXPECT_EQ(r->orientation, 1);
}

TEST(Cr3Scan, PrvwSizeBelowItsHeaderRunsToThePreviewBoxEnd) {
  auto spec = cam::typical_cr3();
  // A size of 3 cannot even cover the 8-byte box header, so the declared size is ignored and the
  // end of the enclosing box is used instead.
  spec.prvw_size_override = 3;
  const auto file = cam::cr3(spec);
  const auto r = scan_bytes(file);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->candidates.size(), 3u);
  const auto& prvw = r->candidates[2];
  EXPECT_TRUE(starts_jpeg(file, prvw));
  // The preview box is followed by the media data box.
  const std::string text(file.begin(), file.end());
  // The search finds the type field of the last box, and the 4-byte size field stands before it.
  // Subtracting 4 gives the start of that box, which is also the end of the preview box.
  EXPECT_EQ(prvw.offset + prvw.length, text.rfind("mdat") - 4);
}

// The preview payload is 120 bytes of 0x11, with no start-of-image marker to find. That is an
// empty result, not an error.
TEST(Cr3Scan, PrvwWithoutJpegStartGivesNoCandidate) {
  const cam::Bytes prvw = cam::concat({u32be(8 + 120), {'P', 'R', 'V', 'W'}, cam::Bytes(120, 0x11)});
  const auto file = cam::concat({cam::cr3_ftyp(), cam::uuid_box(cam::k_cr3_preview_uuid, cam::concat({cam::Bytes(8, 0), prvw}))});
  const auto r = scan_bytes(file);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->candidates.empty());
}

TEST(Cr3Scan, TopLevelBoxPastTheEndEndsTheListQuietly) {
  const auto good = cam::cr3();
  // The last box claims 1000 bytes but only 18 are there: 8 of header and 10 of payload. At the
  // top level this just ends the list, and what was found before it is kept.
  const auto file = cam::concat({good, u32be(1000), {'f', 'r', 'e', 'e'}, cam::Bytes(10, 0)});
  const auto r = scan_bytes(file);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidates.size(), 3u);
}

TEST(Cr3Scan, ChildPastItsParentDropsTheMovieBox) {
  // The track claims 500 bytes inside a movie box that holds 16. Inside a parent the overrun is an
  // error, but it costs only that parent.
  const cam::Bytes bad_child = cam::concat({u32be(500), {'t', 'r', 'a', 'k'}, cam::Bytes(8, 0)});
  auto spec = cam::typical_cr3();
  const auto file = cam::concat({cam::cr3_ftyp(), cam::box("moov", bad_child),
                                 cam::uuid_box(cam::k_cr3_preview_uuid,
                                               cam::concat({cam::Bytes(8, 0), u32be(8 + 200), {'P', 'R', 'V', 'W'},
                                                            cam::jpeg_header_only(100, 100)}))});
  const auto r = scan_bytes(file);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->candidates.size(), 1u);  // the preview box still counts
  EXPECT_TRUE(r->exif_blobs.empty());
}

// The file type box and 4999 empty boxes make 5000 well-formed boxes. Running out of budget fails
// the whole scan, unlike a damaged movie box, which is merely dropped.
TEST(Cr3Scan, TooManyBoxesFailsTheWalk) {
  cam::Bytes file = cam::cr3_ftyp();
  for (int i = 0; i < 4999; ++i) {
    const auto empty = cam::box("free", {});
    file.insert(file.end(), empty.begin(), empty.end());
  }
  const auto r = scan_bytes(file);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "RAW decode failed: too many ISO-BMFF boxes");
}

struct ListCase {
  std::string name;
  cam::Bytes bytes;
  bool lenient;
  std::string expected;  // the listed types joined by '/', or the message
};

class ListBoxes : public testing::TestWithParam<ListCase> {};

TEST_P(ListBoxes, ListsOrFails) {
  const auto& c = GetParam();
  const SliceSource source(c.bytes);
  // The budget is a variable of its own for each case, so boxes counted in one case cannot affect
  // the next.
  std::uint32_t budget = k_box_budget;
  const auto r = list_boxes(source, 0, c.bytes.size(), budget, c.lenient);
  std::string got;
  if (r) {
    for (const auto& b : *r) {
      if (!got.empty()) got += '/';
      // Each box is written as type@payload-end, for example mdat@16-46. The explicit length of 4
      // takes just the type's characters and needs no terminator.
      got += std::string(b.box_type.data(), 4) + "@" + std::to_string(b.payload_start) + "-" + std::to_string(b.end);
    }
  } else {
    got = r.error().message();
  }
  EXPECT_EQ(got, c.expected);
}

// Writes only the 8 header bytes, so a case can declare any size regardless of what really
// follows.
cam::Bytes header(std::uint32_t size, std::string_view type) {
  return cam::Writer(cam::Order::Big).u32(size).text(type).take();
}

// Size 1 means a 64-bit size follows, making the header 16 bytes: with 20 stored there the payload
// is 16-20, and the next header at 20 puts its empty payload at 28. Size 0 runs to the end: a
// header at 8 with 30 bytes after it gives 16-46. A uuid box has a 24-byte header, 8 plus the
// 16-byte identifier, so a size of 20 is refused even though 28 bytes are present.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListBoxes,
    testing::ValuesIn(std::vector<ListCase>{
        {"SizeBelowHeader", cam::concat({header(4, "free"), cam::Bytes(8, 0)}), true,
         "RAW decode failed: box size 4 smaller than its header"},
        {"LargeSize", cam::concat({header(1, "free"), cam::Writer(cam::Order::Big).u64(20).take(), cam::Bytes(4, 0),
                                   header(8, "skip")}),
         false, "free@16-20/skip@28-28"},
        {"LargeSizeBelowItsHeader", cam::concat({header(1, "free"), cam::Writer(cam::Order::Big).u64(12).take()}),
         false, "RAW decode failed: box size 12 smaller than its header"},
        {"SizeZeroRunsToTheEnd", cam::concat({header(8, "ftyp"), header(0, "mdat"), cam::Bytes(30, 0)}), false,
         "ftyp@8-8/mdat@16-46"},
        {"PastTheParentStrict", cam::concat({header(8, "ftyp"), header(40, "moov")}), false,
         "RAW decode failed: box extends past its parent"},
        {"PastTheParentLenient", cam::concat({header(8, "ftyp"), header(40, "moov")}), true, "ftyp@8-8"},
        {"FewerThanEightBytesLeft", cam::concat({header(8, "ftyp"), cam::Bytes(7, 0)}), false, "ftyp@8-8"},
        {"UuidBelowItsHeader", cam::concat({header(20, "uuid"), cam::Bytes(12, 0), cam::Bytes(8, 0)}), false,
         "RAW decode failed: uuid box smaller than its header"},
        {"TruncatedUuid", cam::concat({header(0, "uuid"), cam::Bytes(10, 0)}), false,
         "RAW decode failed: truncated uuid box"},
        {"Uuid", cam::concat({header(28, "uuid"), cam::Bytes(16, 0xAB), cam::Bytes(4, 0)}), false, "uuid@24-28"},
    }),
    [](const auto& info) { return info.param.name; });

// Lenient mode is on here, yet the call still fails: leniency covers a box past its parent's end,
// not a spent budget.
TEST(ListBoxes, SpentBudgetFailsAtOnce) {
  const auto bytes = cam::box("free", {});
  const SliceSource source(bytes);
  std::uint32_t budget = 0;
  const auto r = list_boxes(source, 0, bytes.size(), budget, true);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "RAW decode failed: too many ISO-BMFF boxes");
}

}  // namespace
}  // namespace imaging::media::embedded_preview::bmff
