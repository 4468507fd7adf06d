/*
 * Tests the path from a RAW file to its usable previews: recognising the container, collecting
 * candidate ranges, checking each JPEG's header, and reading the chosen bytes. The container tests
 * go through real files, while the refusal, metadata and probing tests use sources in memory.
 * Inspection has two modes, one returning previews and the other metadata blocks, and both report
 * the orientation. A counting source shows how little of a large file is read. Results are mostly
 * turned into short strings, so one comparison covers content and order.
 */
#include "imaging/media/embedded_preview.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "logging/log_capture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace imaging::media::embedded_preview {
namespace {

namespace cam = test_support::camera;

// Joins the sizes in list order, for example "1620x1080 160x120", so that comparing the text also
// checks the ranking. No previews give an empty string.
std::string sizes(const std::vector<EmbeddedJpeg>& previews) {
  std::string out;
  for (const auto& p : previews) {
    if (!out.empty()) out += ' ';
    out += std::to_string(p.width) + "x" + std::to_string(p.height);
  }
  return out;
}

cam::RawSpec raw_spec(std::uint16_t orientation) {
  cam::RawSpec spec;
  spec.orientation = orientation;
  return spec;
}

struct ContainerCase {
  std::string name;
  // A function and not the bytes themselves, so a container is built when its test runs and not
  // while the cases are being registered.
  std::function<cam::Bytes()> make;
  std::string previews;  // best first
  int orientation;
};

class InspectRaw : public testing::TestWithParam<ContainerCase> {};

TEST_P(InspectRaw, FindsThePreviewsBestFirstAndTheOrientation) {
  test_support::TempDir dir;
  // Every format is written under the same name, so the container has to be recognised by its
  // content and not by its extension.
  const auto path = dir / "capture.raw";
  const auto bytes = GetParam().make();
  cam::write_file(path, bytes);
  const auto r = inspect_raw(path);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(sizes(r->previews), GetParam().previews);
  EXPECT_EQ(r->orientation, GetParam().orientation);
  // This call is made for previews, so metadata blocks are not collected even from formats that
  // have them.
  EXPECT_TRUE(r->exif_blobs.empty());
  // Each preview's range is a JPEG of this file.
  for (const auto& p : r->previews) {
    const auto got = read_preview_bytes(path, p);
    ASSERT_TRUE(got);
    // The read must return the whole range and nothing more, as the length found during inspection
    // is what a caller relies on.
    ASSERT_EQ(got->size(), p.length);
    EXPECT_EQ((*got)[0], 0xFF);
    EXPECT_EQ((*got)[1], 0xD8);
  }
}

// The orientation varies between cases, so a value that was fixed or left at its default of 1
// would show up. The CR3 file lists two previews although its scan finds three candidates: the
// sensor-data track does not pass the JPEG check.
INSTANTIATE_TEST_SUITE_P(
    Containers, InspectRaw,
    testing::ValuesIn(std::vector<ContainerCase>{
        {"Cr2", [] { return cam::tiff_raw(cam::TiffShape::Cr2, raw_spec(6)); }, "1620x1080 160x120", 6},
        {"Nef", [] { return cam::tiff_raw(cam::TiffShape::Nef, raw_spec(8)); }, "1620x1080 160x120", 8},
        {"Arw", [] { return cam::tiff_raw(cam::TiffShape::Arw, raw_spec(1)); }, "1620x1080 160x120", 1},
        {"PefBigEndian", [] { return cam::tiff_raw(cam::TiffShape::Pef, raw_spec(3)); }, "1620x1080 160x120", 3},
        {"Dng", [] { return cam::tiff_raw(cam::TiffShape::Dng, raw_spec(5)); }, "1620x1080 160x120", 5},
        {"Orf", [] { return cam::orf(raw_spec(6)); }, "1620x1080 160x120", 6},
        {"OrfRs", [] { return cam::orf(raw_spec(2), "IIRS"); }, "1620x1080 160x120", 2},
        {"OrfBigEndian", [] { return cam::orf(raw_spec(7), "MMOR"); }, "1620x1080 160x120", 7},
        {"Rw2", [] { return cam::rw2(raw_spec(8)); }, "1620x1080", 8},
        {"Raf", [] { return cam::raf(raw_spec(6)); }, "1620x1080", 6},
        {"Cr3",
         [] {
           auto spec = cam::typical_cr3();
           spec.orientation = 8;
           return cam::cr3(spec);
         },
         "6000x4000 1620x1080", 8},
    }),
    [](const auto& info) { return info.param.name; });

base::Result<ContainerInspection, errors::ImagingError> inspect_bytes(const cam::Bytes& bytes, bool for_metadata) {
  const SliceSource source(bytes);
  return inspect_source(source, for_metadata);
}

// Puts success and failure into one string, so a table can hold both kinds of expectation in a
// single column.
std::string outcome(const base::Result<ContainerInspection, errors::ImagingError>& r) {
  if (!r) return r.error().message();
  return "previews=" + sizes(r->previews) + " blobs=" + std::to_string(r->exif_blobs.size()) +
         " orientation=" + std::to_string(r->orientation);
}

struct SniffCase {
  std::string name;
  cam::Bytes bytes;
  std::string expected;
};

class Sniff : public testing::TestWithParam<SniffCase> {};

// Both modes must give the same text, so a case belongs here only if it fails or has neither
// previews nor metadata blocks.
TEST_P(Sniff, RecognisesOrRefuses) {
  EXPECT_EQ(outcome(inspect_bytes(GetParam().bytes, false)), GetParam().expected);
  EXPECT_EQ(outcome(inspect_bytes(GetParam().bytes, true)), GetParam().expected);
}

// The text is 28 bytes long, and zeros fill up to 84, where the JPEG offset and length are stored
// as two 4-byte values ending at 92.
cam::Bytes raf_header_only(std::uint32_t offset, std::uint32_t length, std::size_t file_size) {
  cam::Writer w(cam::Order::Big);
  w.text("FUJIFILMCCD-RAW 0201FF383501").zeros(84 - 28).u32(offset).u32(length);
  // The file size must be at least 92, as a smaller one would wrap round in this unsigned
  // subtraction.
  w.zeros(file_size - w.size());
  return w.take();
}

// The cases sit on the edges of the checks. Eleven bytes are too few to identify, while twelve are
// examined and not recognised. The short RAF has 15 + 35 = 50 bytes where its header needs 92. The
// range starting at 100 with length 101 ends at 201 in a file of 200. A zero RAF range simply
// means no preview. An empty first directory is also a valid result, but one at 256 in a 12-byte
// file is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sniff,
    testing::ValuesIn(std::vector<SniffCase>{
        {"ElevenBytes", cam::Bytes(11, 0), "RAW decode failed: file too small to be a RAW container"},
        {"TwelveZeros", cam::Bytes(12, 0), "RAW decode failed: unrecognised RAW container"},
        {"PlainJpeg", cam::jpeg(16, 16), "RAW decode failed: unrecognised RAW container"},
        {"OtherFtypBrand", cam::concat({cam::box("ftyp", {'h', 'e', 'i', 'c', 0, 0, 0, 0}), cam::Bytes(8, 0)}),
         "RAW decode failed: unrecognised RAW container"},
        {"ShortRaf", cam::concat({{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W'},
                                  cam::Bytes(35, ' ')}),
         "RAW decode failed: read of 92 bytes at 0 runs past the end of the file (50)"},
        {"RafWithoutJpeg", raf_header_only(0, 0, 200), "previews= blobs=0 orientation=1"},
        {"RafRangeOneBytePastTheEnd", raf_header_only(100, 101, 200),
         "RAW decode failed: RAF JPEG range runs past the end of the file"},
        {"TiffWithAnEmptyIfd", {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "previews= blobs=0 orientation=1"},
        {"TiffFirstIfdPastTheEnd", {'M', 'M', 0, 42, 0, 0, 1, 0, 0, 0, 0, 0},
         "RAW decode failed: read of 2 bytes at 256 runs past the end of the file (12)"},
        {"Cr3TopBoxTooSmall", cam::concat({cam::cr3_ftyp(), {0, 0, 0, 4, 'f', 'r', 'e', 'e'}}),
         "RAW decode failed: box size 4 smaller than its header"},
    }),
    [](const auto& info) { return info.param.name; });

// A standard TIFF can be read by the EXIF reader as it is, but that reader does not accept the ORF
// header. For ORF and RW2 the start of the file is therefore handed over as a block with a
// standard header.
TEST(InspectRawMetadata, StandardTiffGetsNoBlobButOrfAndRw2GetTheirPrefix) {
  auto r = inspect_bytes(cam::tiff_raw(cam::TiffShape::Nef, raw_spec(6)), true);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->exif_blobs.empty());
  EXPECT_TRUE(r->previews.empty());
  EXPECT_EQ(r->orientation, 6);

  const auto orf = cam::orf(raw_spec(3));
  r = inspect_bytes(orf, true);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exif_blobs.size(), 1u);
  EXPECT_EQ(r->exif_blobs[0].form, ExifBlobForm::Tiff);
  auto expected = orf;
  // Only the two magic bytes change, to 42 in little-endian order. The rest must equal the input,
  // and the file is small enough for the prefix to contain all of it.
  expected[2] = 0x2A;
  expected[3] = 0x00;
  EXPECT_EQ(r->exif_blobs[0].bytes, expected);
  EXPECT_EQ(r->orientation, 3);

  const auto big = cam::orf(raw_spec(1), "MMOR");
  const SliceSource source(big);
  const auto prefix = standard_tiff_prefix(source);
  ASSERT_TRUE(prefix);
  // In a big-endian file the same number 42 is stored with its zero byte first. Writing the
  // little-endian pair here would make the header invalid.
  EXPECT_EQ((*prefix)[2], 0x00);
  EXPECT_EQ((*prefix)[3], 0x2A);

  r = inspect_bytes(cam::rw2(raw_spec(1)), true);
  ASSERT_TRUE(r);
  // RW2 gives two blocks in a fixed order, the rewritten prefix and then the embedded JPEG as a
  // container with metadata of its own.
  ASSERT_EQ(r->exif_blobs.size(), 2u);
  EXPECT_EQ(r->exif_blobs[0].form, ExifBlobForm::Tiff);
  EXPECT_EQ(r->exif_blobs[1].form, ExifBlobForm::Container);
  EXPECT_EQ(r->exif_blobs[1].bytes[0], 0xFF);
}

TEST(InspectRawMetadata, RafAndCr3GiveTheirBlocks) {
  cam::RawSpec spec = raw_spec(6);
  spec.real_preview = true;
  const auto raf = cam::raf(spec);
  auto r = inspect_bytes(raf, true);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exif_blobs.size(), 1u);
  EXPECT_EQ(r->exif_blobs[0].form, ExifBlobForm::Container);
  // The block is the embedded JPEG itself, unchanged. In this fixture it begins at byte 148 and is
  // followed by 256 more bytes.
  EXPECT_EQ(r->exif_blobs[0].bytes, cam::Bytes(raf.begin() + 148, raf.end() - 256));
  EXPECT_EQ(r->orientation, 6);
  // The JPEG is handed over for its metadata only, so it does not also appear as a preview.
  EXPECT_TRUE(r->previews.empty());

  r = inspect_bytes(cam::cr3(), true);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->exif_blobs.size(), 2u);
  EXPECT_TRUE(r->previews.empty());
}

TEST(InspectRaw, MissingFileIsFileIo) {
  test_support::TempDir dir;
  const auto r = inspect_raw(dir / "absent.cr3");
  ASSERT_FALSE(r);
  // The kind separates a file that cannot be opened from one whose content cannot be decoded.
  EXPECT_EQ(r.error().kind(), errors::ImagingErrorKind::FileIo);
  EXPECT_FALSE(read_preview_bytes(dir / "absent.cr3", {0, 4, 1, 1}));
}

TEST(ReadPreviewBytes, RefusesARangePastTheEndOrOverTheCap) {
  test_support::TempDir dir;
  const auto path = dir / "a.nef";
  cam::write_file(path, cam::Bytes(100, 0));
  // The range starts inside the file but ends at 110 of 100 bytes. It is refused outright, not
  // shortened to the 10 bytes that exist.
  EXPECT_EQ(read_preview_bytes(path, {90, 20, 1, 1}).error().message(),
            "RAW decode failed: read of 20 bytes at 90 runs past the end of the file (100)");
  // This length is one byte over 64 MiB and also far beyond the 100-byte file. The message names
  // the cap, so the cap is checked before the file size.
  EXPECT_EQ(read_preview_bytes(path, {0, 67'108'865, 1, 1}).error().message(),
            "RAW decode failed: read of 67108865 bytes exceeds the 67108864 cap");
}

// Counts what an inspection reads, to show it touches only headers and small
// pieces however large the file is.
class CountingSource final : public ByteSource {
 public:
  // The base gets the same size as the wrapped source, so range checks come out as they would
  // without the counting.
  explicit CountingSource(const cam::Bytes& bytes) : ByteSource(bytes.size()), inner_(bytes) {}
  // The counters are mutable because fill is const and still has to update them.
  mutable std::uint64_t total = 0;
  mutable std::uint64_t largest = 0;

 protected:
  base::Result<void, errors::ImagingError> fill(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Counted before the read is passed on, so a read that fails is included as well.
    total += out.size();
    largest = std::max<std::uint64_t>(largest, out.size());
    return inner_.read_into(offset, out, out.size());
  }

 private:
  SliceSource inner_;
};

// The preview and the sensor data are placed before the directory, because its fields need their
// offsets. Compression 1 marks the strip as uncompressed, so the preview is the only JPEG
// candidate.
cam::Bytes with_sensor_data(std::string_view magic, std::size_t sensor_bytes) {
  cam::TiffLayout t(cam::Order::Little, magic);
  const auto preview = cam::jpeg_header_only(1620, 1080);
  const auto preview_at = t.blob(preview);
  const auto sensor_at = t.blob(cam::Bytes(sensor_bytes, 0x5A));
  t.set_first_ifd(t.ifd({cam::short_(cam::tag::k_compression, 1), cam::long_(cam::tag::k_strip_offsets, sensor_at),
                         cam::long_(cam::tag::k_strip_byte_counts, static_cast<std::uint32_t>(sensor_bytes)),
                         cam::long_(cam::tag::k_jpeg_offset, preview_at),
                         cam::long_(cam::tag::k_jpeg_length, static_cast<std::uint32_t>(preview.size()))}));
  return t.take();
}

// The file holds 40 MiB of sensor data, yet all reads together must stay under 1 KiB and no single
// read may exceed 128 bytes. Loading a whole preview or strip to inspect it would break these
// limits.
TEST(InspectSource, ReadsOnlyHeadersAndSmallPiecesOfALargeFile) {
  const auto file = with_sensor_data({}, 40 << 20);
  const CountingSource source(file);
  const auto r = inspect_source(source, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(sizes(r->previews), "1620x1080");
  EXPECT_LT(source.total, 1024u);
  EXPECT_LE(source.largest, 128u);
}

TEST(InspectSource, OrfMetadataPrefixStopsAtSixteenMebibytes) {
  const auto file = with_sensor_data("IIRO", 40 << 20);
  const CountingSource source(file);
  const auto r = inspect_source(source, true);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->exif_blobs.size(), 1u);
  EXPECT_EQ(r->exif_blobs[0].bytes.size(), 16u << 20);
  // The largest read equals the whole prefix, so the 16 MiB are fetched in a single read and not
  // in pieces.
  EXPECT_EQ(source.largest, 16u << 20);
}

// --- candidate validation ---------------------------------------------------

struct Laid {
  cam::Bytes file;
  std::vector<JpegLoc> locs;
};

Laid lay_out(const std::vector<cam::Bytes>& jpegs) {
  Laid out;
  // Sixteen filler bytes come first, so no JPEG starts at offset 0 and an offset that is ignored
  // would be noticed.
  out.file = cam::Bytes(16, 0);
  for (const auto& j : jpegs) {
    // The range must be recorded before the bytes are appended, while the file's size is still the
    // start of this JPEG.
    out.locs.push_back({out.file.size(), j.size()});
    out.file.insert(out.file.end(), j.begin(), j.end());
  }
  return out;
}

std::vector<EmbeddedJpeg> probe(const Laid& laid) {
  const SliceSource source(laid.file);
  // Probing gets the ranges directly, without any container around them, so these tests depend on
  // the JPEG checks alone.
  return probe_previews(source, laid.locs);
}

struct ProbeCase {
  std::string name;
  cam::Bytes jpeg;
  std::string expected;  // the accepted size, or "" when skipped
};

class ProbeOne : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeOne, AcceptsOnlyFrameHeadersAPreviewDecoderTakes) {
  EXPECT_EQ(sizes(probe(lay_out({GetParam().jpeg}))), GetParam().expected);
}

cam::Bytes with_fill_and_restart_markers() {
  cam::Writer w(cam::Order::Big);
  // After the start of image come two fill bytes, a restart marker (D0) and the marker 01. Neither
  // marker has a length field, so a parser that read the next two bytes as one would lose its
  // place.
  w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xD0).u8(0xFF).u8(0x01);
  const auto rest = cam::jpeg_header_only(33, 44);
  // The start of image is already written, so the first two bytes of the generated header are
  // dropped.
  w.bytes(cam::Bytes(rest.begin() + 2, rest.end()));
  return w.take();
}

// Baseline, extended and progressive frames with 8-bit samples pass; lossless, arithmetic and
// 12-bit ones do not. 16384 x 12207 is 199,999,488 pixels and is accepted, while one more row
// makes 200,015,872 and is refused. The width of 16385 fails on its side length although it has
// few pixels. A segment length counts its own two bytes, so 1 is impossible. The last case has a
// readable 10x10 size, but its frame header declares 17 bytes and only 7 are present.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeOne,
    testing::ValuesIn(std::vector<ProbeCase>{
        {"RealJpeg", cam::jpeg(64, 48), "64x48"},
        {"Progressive", cam::jpeg_header_only(300, 200, 0xC2), "300x200"},
        {"ExtendedSequential", cam::jpeg_header_only(300, 200, 0xC1), "300x200"},
        {"Lossless", cam::jpeg_header_only(300, 200, 0xC3), ""},
        {"TwelveBitExtended", cam::jpeg_header_only(300, 200, 0xC1, 12), ""},
        {"Arithmetic", cam::jpeg_header_only(300, 200, 0xC9), ""},
        {"ScanBeforeFrame", cam::jpeg_scan_before_frame(), ""},
        {"LargestAccepted", cam::jpeg_header_only(16384, 12207), "16384x12207"},
        {"OverThePixelLimit", cam::jpeg_header_only(16384, 12208), ""},
        {"WiderThanTheSideLimit", cam::jpeg_header_only(16385, 10), ""},
        {"ZeroHeight", cam::jpeg_header_only(100, 0), ""},
        {"FillAndRestartMarkers", with_fill_and_restart_markers(), "33x44"},
        {"NoStartOfImage", cam::Bytes{0xFF, 0xD9, 0xFF, 0xC0, 0, 17, 8, 0, 10, 0, 10}, ""},
        {"NotAMarker", cam::Bytes{0xFF, 0xD8, 0x00, 0xC0, 0, 17, 8, 0, 10, 0, 10}, ""},
        {"SegmentLengthBelowTwo", cam::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0, 0}, ""},
        {"FrameHeaderPastTheEnd", cam::Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 10, 0, 10}, ""},
    }),
    [](const auto& info) { return info.param.name; });

TEST(ProbePreviews, SortsByAreaThenLengthAndKeepsDiscoveryOrderForTies) {
  // Equal areas: 200x100 and 100x200; the second is padded to be longer.
  auto wide = cam::jpeg_header_only(200, 100);
  auto tall = cam::jpeg_header_only(100, 200);
  tall.insert(tall.end(), 10, 0);
  const auto small = cam::jpeg_header_only(10, 10);
  // Both large sizes cover 20,000 pixels. The tall one is 10 bytes longer and wins the first tie;
  // the two wide ones are equal in both respects.
  Laid laid = lay_out({small, wide, tall, wide});
  auto got = probe(laid);
  EXPECT_EQ(sizes(got), "100x200 200x100 200x100 10x10");
  // The two identical wide streams tie on area and length: found order.
  EXPECT_EQ(got[1].offset, laid.locs[1].offset);
  EXPECT_EQ(got[2].offset, laid.locs[3].offset);
}

TEST(ProbePreviews, SkipsDuplicatesBadLengthsAndRangesPastTheEnd) {
  lf_test::LogCapture capture;
  Laid laid = lay_out({cam::jpeg_header_only(20, 20)});
  const JpegLoc good = laid.locs[0];
  // Only the first entry is good. The others are a repeat, a length too short for a JPEG, a length
  // one byte over 64 MiB, and two ranges past the end. Adding 4 to UINT64_MAX - 1 wraps round to
  // 2, which would look valid if the end were computed by plain addition.
  laid.locs = {good,
               good,
               {good.offset, 3},
               {good.offset, 67'108'865},
               {UINT64_MAX - 1, 4},
               {good.offset, laid.file.size()}};
  const auto got = probe(laid);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (EmbeddedJpeg{good.offset, good.length, 20, 20}));
  capture.stop();
  const auto events = capture.events();
  // One warning is expected for the whole list, although two of its ranges end past the file.
  // Skipping the repeat and the bad lengths is silent.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_NE(events[0].message.find(
                "[imaging::embedded_preview][WARN] embedded JPEG candidate runs past the end of the file; skipped"),
            std::string::npos)
      << events[0].message;
}

// The candidates are found smallest first. Keeping the first eight found would lose 90x10, the
// best one, so the cut has to come after sorting; only 10x10 is left out.
TEST(ProbePreviews, NineValidCandidatesYieldTheEightLargest) {
  std::vector<cam::Bytes> jpegs;
  for (int i = 1; i <= 9; ++i) jpegs.push_back(cam::jpeg_header_only(i * 10, 10));
  EXPECT_EQ(sizes(probe(lay_out(jpegs))), "90x10 80x10 70x10 60x10 50x10 40x10 30x10 20x10");
}

}  // namespace
}  // namespace imaging::media::embedded_preview
