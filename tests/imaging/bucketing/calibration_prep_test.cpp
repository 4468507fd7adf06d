/*
 * Tests how a photo is made ready for calibration, from the pure helpers up to the two app
 * commands. The helpers come first as table-driven cases: the reduced size, carrying a JPEG's
 * first APP1 segment into newly encoded bytes, and base64. The CalibrationPrep fixture then writes
 * real files into a temporary directory and follows them through decode, resize, encode and
 * metadata carry-over. Its later tests go through the command dispatcher instead, where the path
 * guard and the checks on file type and size come before the content is read. Expected answers are
 * compared as whole strings where possible, so the wording and the order of the checks are pinned
 * too.
 */
#include "imaging/bucketing/calibration_prep.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "base/unique_fd.hpp"
#include "imaging/media/image_fixtures.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace camera = test_support::camera;
namespace fs = std::filesystem;
namespace prep = imaging::bucketing::calibration_prep;
using Bytes = std::vector<std::uint8_t>;
using imaging::media::Size;

// One row of the size table. The name becomes part of the test's name, so it has to be unique and
// made of characters GoogleTest accepts there.
struct ResizeCase {
  std::string name;
  Size source;
  Size expected;
};

// The longer side becomes 2000 and the other is scaled and rounded to nearest: 2001x1500 gives
// 1500 * 2000 / 2001 = 1499.25, so 1499. A height of 3 at width 10000 scales to 0.6 and rounds to
// 1, while 1 at 20000 scales to 0.1, which would round to 0 and is raised to 1. Sizes already
// within the limit are not enlarged.
const std::vector<ResizeCase> k_resize_cases = {
    {"FitsAlready", {2000, 1500}, {2000, 1500}},      {"OnePixelOver", {2001, 1500}, {2000, 1499}},
    {"Landscape", {6000, 4000}, {2000, 1333}},        {"Portrait", {4000, 6000}, {1333, 2000}},
    {"ThinRoundsUpToOne", {10000, 3}, {2000, 1}},     {"ThinerIsRaisedToOne", {20000, 1}, {2000, 1}},
    {"Square", {4001, 4001}, {2000, 2000}},           {"Small", {1, 1}, {1, 1}},
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of a dump of the object's bytes.
void PrintTo(const ResizeCase& c, std::ostream* os) { *os << c.name; }

class CalibrationReducedSize : public testing::TestWithParam<ResizeCase> {};

TEST_P(CalibrationReducedSize, KeepsTheLongerSideAtMost2000) {
  EXPECT_EQ(prep::reduced_size(GetParam().source, prep::k_max_edge), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationReducedSize, testing::ValuesIn(k_resize_cases),
                         [](const auto& info) { return info.param.name; });

// Builds an APP1 segment whose length field counts its own two bytes but not the marker: the
// payload 'E', 'x', 1 gives FF E1 00 05 45 78 01. The high length byte is fixed at 0, so a payload
// may hold at most 253 bytes.
Bytes app1(std::initializer_list<std::uint8_t> payload) {
  Bytes out = {0xFF, 0xE1, 0, static_cast<std::uint8_t>(payload.size() + 2)};
  out.insert(out.end(), payload);
  return out;
}

// Stands in for the encoder's output: start of image, an APP0 segment of length 4 (two length
// bytes and 'J', 'F'), end of image. Nothing decodes it; only the segment layout matters.
const Bytes k_encoded = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F', 0xFF, 0xD9};
const Bytes k_soi = {0xFF, 0xD8};
const Bytes k_app0 = {0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB};
// Start of scan with an empty header, two bytes of entropy-coded data and end of image. The search
// for APP1 has to stop at this marker, because what follows is no longer a chain of segments.
const Bytes k_scan = {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9};

struct App1Case {
  std::string name;
  Bytes source;
  Bytes carried;  // empty: the encoded bytes come back unchanged
};

// The table uses the constants above while it is being initialised, so it has to stay below them
// in this file. A restart marker such as FF D0 has no length field and is stepped over by its two
// bytes alone, and it is not carried along. In RunsPastTheEnd the length says 0x40 = 64 bytes but
// only six are left, counting the length field, so the segment is not copied in part.
const std::vector<App1Case> k_app1_cases = {
    {"FirstSegment", camera::concat({k_soi, app1({'E', 'x', 1}), k_scan}), app1({'E', 'x', 1})},
    {"AfterApp0", camera::concat({k_soi, k_app0, app1({'E', 'x'}), k_scan}), app1({'E', 'x'})},
    {"OnlyTheFirstOfTwo", camera::concat({k_soi, app1({1}), app1({2}), k_scan}), app1({1})},
    {"FillBytesGoWithIt", camera::concat({k_soi, {0xFF, 0xFF}, app1({'E', 'x'}), k_scan}),
     camera::concat({{0xFF, 0xFF}, app1({'E', 'x'})})},
    {"AfterARestartMarker", camera::concat({k_soi, {0xFF, 0xD0}, app1({7}), k_scan}), app1({7})},
    {"RunsPastTheEnd", camera::concat({k_soi, k_app0, {0xFF, 0xE1, 0x00, 0x40, 'E', 'x', 'i', 'f'}}), {}},
    {"AfterTheScan", camera::concat({k_soi, k_scan, app1({1, 2, 3})}), {}},
    {"FillRunsToTheEnd", camera::concat({k_soi, k_app0, {0xFF, 0xFF, 0xFF, 0xFF}}), {}},
    {"NotAMarker", camera::concat({k_soi, {0x00, 0x00}, app1({1})}), {}},
    {"TooShortToHoldAnything", Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00}, {}},
    {"NoMoreRoomAfterASegment", camera::concat({k_soi, k_app0, {0xFF, 0xE1, 0x00}}), {}},
    {"NoApp1", camera::concat({k_soi, k_app0, k_scan}), {}},
    {"APngCarriesNothing", camera::png_with_exif(camera::exif_tiff(camera::typical_exif())), {}},
};

void PrintTo(const App1Case& c, std::ostream* os) { *os << c.name; }

class CarryFirstApp1 : public testing::TestWithParam<App1Case> {};

// The carried segment goes directly behind the two SOI bytes, and the rest of the encoded bytes,
// from offset 2 on, follows unchanged. A source without a usable APP1 is not an error: the encoded
// bytes come back as they were.
TEST_P(CarryFirstApp1, PlacesTheSourcesFirstApp1AfterStartOfImage) {
  const auto out = prep::carry_first_app1(GetParam().source, k_encoded);
  const Bytes expected = GetParam().carried.empty()
                             ? k_encoded
                             : camera::concat({k_soi, GetParam().carried, Bytes(k_encoded.begin() + 2, k_encoded.end())});
  EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CarryFirstApp1, testing::ValuesIn(k_app1_cases),
                         [](const auto& info) { return info.param.name; });

TEST(CalibrationBase64, IsStandardPaddedBase64) {
  // The last pair tells the standard alphabet from the URL-safe one: FB FF BF splits into the
  // six-bit values 62, 63, 62, 63, which are '+' and '/' here. The others go through each padding
  // length.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"}, {"\xFB\xFF\xBF", "+/+/"}};
  for (const auto& [plain, encoded] : vectors)
    EXPECT_EQ(prep::base64_encode(Bytes(plain.begin(), plain.end())), encoded);
  // Every started group of three bytes takes four characters: n = 4 gives 4 * (6 / 3) = 8, and n =
  // 0 gives 0.
  for (std::size_t n = 0; n < 10; ++n)
    EXPECT_EQ(prep::base64_encode(Bytes(n, 0x5A)).size(), 4 * ((n + 2) / 3)) << n;
}

class CalibrationPrep : public testing::Test {
 protected:
  // Only the directory is resolved, since canonical() fails on a path that does not exist and the
  // file is written afterwards.
  fs::path write(const std::string& name, const Bytes& bytes) {
    const auto path = fs::canonical(dir_.path()) / name;
    camera::write_file(path, bytes);
    return path;
  }
  // Runs a command in an app rooted at the temporary directory and flattens the answer to
  // "resolved <json>" or "rejected <json>", so that one string comparison covers both the outcome
  // and the payload.
  std::string call(const std::string& command, const std::string& path) {
    return test_support::describe(test_support::call_command(
        test_support::app_at(dir_.path()), command, nlohmann::json{{"path", path}}.dump()));
  }

  test_support::TempDir dir_;
};

// Checks the reduced size and the carried metadata together. The stored frame stays landscape,
// 2000x1499, although an orientation tag is present.
TEST_F(CalibrationPrep, ReducesReencodesAndKeepsTheExifBlock) {
  const Bytes exif_tiff = camera::exif_tiff(camera::typical_exif(6));
  const Bytes source = camera::jpeg(2001, 1500, exif_tiff);
  const auto out = prep::prepare_calibration_jpg_from_path(write("big.jpg", source), 2000, 85);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(imaging::media::jpeg::read_frame_size(out.value()).value(), (Size{2000, 1499}));
  // The source's APP1 follows the start of image byte for byte: the
  // orientation tag stays, and the stored pixels were not turned.
  const std::size_t app1_length = 2 + (static_cast<std::size_t>(source[4]) << 8 | source[5]);
  ASSERT_EQ(source[3], 0xE1);
  ASSERT_GT(out.value().size(), 2 + app1_length);
  EXPECT_TRUE(std::equal(source.begin() + 2, source.begin() + 2 + static_cast<std::ptrdiff_t>(app1_length),
                         out.value().begin() + 2));
  EXPECT_EQ(out.value()[2 + app1_length], 0xFF);
  EXPECT_EQ(out.value()[2 + app1_length + 1], 0xE0);  // the encoder's own segments follow

  // At exactly 2000 the longer side is within the limit, so the dimensions stay as they are.
  const auto fits = prep::prepare_calibration_jpg_from_path(write("fits.jpg", camera::jpeg(2000, 1500)), 2000, 85);
  ASSERT_TRUE(fits);
  EXPECT_EQ(imaging::media::jpeg::read_frame_size(fits.value()).value(), (Size{2000, 1500}));
}

// A PNG under a .jpg name is still decoded, and 30x3000 becomes 30 * 2000 / 3000 = 20 by 2000.
TEST_F(CalibrationPrep, DecodesByContentNotByName) {
  const auto png = media_fixtures::png_bytes(media_fixtures::quadrants(30, 3000));
  const auto out = prep::prepare_calibration_jpg_from_path(write("actually-a-png.jpg", png), 2000, 85);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(imaging::media::jpeg::read_frame_size(out.value()).value(), (Size{20, 2000}));
  // Byte 3 is the marker code of the first segment after SOI, the place where a carried APP1 would
  // begin.
  EXPECT_NE(out.value()[3], 0xE1);  // a PNG lends no metadata
}

// Separates failures to read the file from failures to decode it by the message prefix. The last
// case has 144,000,000 pixels: 432,000,000 bytes at three bytes each, 576,000,000 at four, and the
// limit lies between the two.
TEST_F(CalibrationPrep, RefusesWhatItCannotDecode) {
  // Success maps to "ok", so input that is accepted by mistake fails the comparison instead of
  // reaching for an error that is not there.
  const auto message = [](const auto& result) { return result ? std::string("ok") : result.error().message(); };
  EXPECT_TRUE(message(prep::prepare_calibration_jpg_from_path(write("three.jpg", {0xFF, 0xD8, 0xFF}), 2000, 85))
                  .starts_with("Image I/O error: "));
  EXPECT_TRUE(message(prep::prepare_calibration_jpg_from_path(write("notes.jpg", {'h', 'i', '!', '!'}), 2000, 85))
                  .starts_with("Image I/O error: "));
  // A missing file fails before any decoder is involved, hence the File prefix rather than the
  // Image one.
  EXPECT_TRUE(message(prep::prepare_calibration_jpg_from_path(dir_.path() / "missing.jpg", 2000, 85))
                  .starts_with("File I/O error: "));
  // 16000 x 9000 pixels fit the decoder's limit as RGB but not as the RGBA
  // copy the resize works on: refused from the header, nothing decoded.
  EXPECT_EQ(message(prep::prepare_calibration_jpg_from_path(write("huge.jpg", camera::jpeg_header_only(16000, 9000)),
                                                            2000, 85)),
            "Image I/O error: image of 16000x9000 exceeds the memory limit");
}

TEST_F(CalibrationPrep, TheCommandAnswersBase64OfTheJpeg) {
  const auto path = write("photo.jpg", camera::jpeg(64, 48, camera::exif_tiff(camera::typical_exif())));
  const auto answer = test_support::call_command(test_support::app_at(dir_.path()), "prepare_calibration_jpg",
                                                 nlohmann::json{{"path", path.string()}}.dump());
  ASSERT_EQ(answer.kind, lib::AnswerKind::Resolved) << answer.json;
  const auto text = nlohmann::json::parse(answer.json).get<std::string>();
  // FF D8 FF encodes to "/9j/" and E1 starts the next group. The 'Q' also takes in the top four
  // bits of the following length byte, so it holds for an APP1 length below 4096.
  EXPECT_TRUE(text.starts_with("/9j/4Q")) << text.substr(0, 16);  // FF D8 FF E1
  EXPECT_EQ(text.size() % 4, 0u);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
}

// The three refusals are distinct: a path that does not resolve, a relative path, and an existing
// file outside the allowed roots. Both commands must give the same answers.
TEST_F(CalibrationPrep, PathsPassTheGuardBeforeAnyRead) {
  for (const char* command : {"prepare_calibration_jpg", "read_calibration_photo_metadata"}) {
    EXPECT_EQ(call(command, (dir_.path() / "missing.jpg").string()),
              R"(rejected {"code":"path_not_allowed","message":"Cannot resolve path"})");
    EXPECT_EQ(call(command, "photo.jpg"), R"(rejected {"code":"path_not_allowed","message":"Path must be absolute"})");
    EXPECT_EQ(call(command, "/etc/passwd"),
              R"(rejected {"code":"path_not_allowed","message":"Path is not under an allowed root"})");
  }
  // An allowed path gets past the guard and fails later with a different code, which shows that
  // the refusals above come from the guard and not from decoding.
  EXPECT_TRUE(call("prepare_calibration_jpg", write("three.jpg", {1, 2, 3}).string())
                  .starts_with(R"(rejected {"code":"image_decode_failed","message":"Image I/O error: )"));
}

TEST_F(CalibrationPrep, AFileOverTheLimitIsRefusedFromItsSizeBeforeAnyRead) {
  // A readable photo at its head, 600 MB on paper: sparse, nothing more
  // written. Were it read, both commands would find a photo in it.
  const auto path = write("huge.jpg", camera::jpeg(16, 16, camera::exif_tiff(camera::typical_exif())));
  {
    const base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    // Extending with ftruncate leaves a hole that reads as zeros, so the file reports 600,000,000
    // bytes, above the limit of 536,870,912, without using that much disk. The inner scope closes
    // the descriptor before the commands run.
    ASSERT_EQ(::ftruncate(fd.get(), 600'000'000), 0);
  }
  for (const char* command : {"prepare_calibration_jpg", "read_calibration_photo_metadata"})
    EXPECT_EQ(call(command, path.string()),
              R"(rejected {"code":"file_system","message":"File I/O error: the calibration photo of 600000000 bytes )"
              R"(is larger than the limit of 536870912 bytes"})")
        << command;
}

// A plain open of a FIFO for reading blocks until a writer appears, so the file type has to be
// checked without such an open. With O_NONBLOCK the test's own open for writing returns at once
// even if nobody is reading.
TEST_F(CalibrationPrep, AFifoIsRefusedWithoutWaitingForAWriter) {
  const auto path = fs::canonical(dir_.path()) / "photo.jpg";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  for (const char* command : {"prepare_calibration_jpg", "read_calibration_photo_metadata"}) {
    // The call's wait is bounded: a call that never answers fails here.
    const std::string answer = call(command, path.string());
    // A reader still waiting on the FIFO gets a writer that closes at once,
    // so that no blocked thread outlives a failure.
    base::UniqueFd(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(answer,
              R"(rejected {"code":"file_system","message":"File I/O error: the calibration photo is not a regular file"})")
        << command;
  }
}

TEST_F(CalibrationPrep, MetadataComesFromTheReaderTheExtensionNames) {
  const Bytes jpeg = camera::jpeg(16, 16, camera::exif_tiff(camera::typical_exif()));
  // The serial is reported in lower case and the time in UTC.
  const std::string found = R"(resolved {"cameraSerial":"qx7730042","captureTime":"2024-05-01T10:34:56Z"})";
  for (const char* name : {"a.jpg", "a.JPEG", "a.heic", "a.tif", "no-extension"})
    EXPECT_EQ(call("read_calibration_photo_metadata", write(name, jpeg).string()), found) << name;

  // A CR3 is read as RAW by its extension in any case; under a JPEG name its
  // container is not looked into.
  camera::Cr3Spec spec = camera::typical_cr3();
  const Bytes cr3 = camera::cr3(spec);
  const auto raw = call("read_calibration_photo_metadata", write("b.CR3", cr3).string());
  EXPECT_TRUE(raw.starts_with(R"(resolved {"cameraSerial":)")) << raw;
  // The same bytes that resolved as b.CR3 are now refused, so it is the extension that picks the
  // reader.
  EXPECT_EQ(call("read_calibration_photo_metadata", write("b.jpg", cr3).string()),
            R"(rejected {"code":"image_decode_failed","message":"RAW metadata extraction failed: no camera serial )"
            R"(or make/model in EXIF"})");
}

// With neither serial nor time present, the serial error is the one reported. Make and model
// together can stand in for the serial, so the second photo gets past that check and fails on the
// time.
TEST_F(CalibrationPrep, AMissingSerialIsReportedBeforeAMissingTime) {
  camera::ExifSpec bare;
  EXPECT_EQ(call("read_calibration_photo_metadata", write("bare.jpg", camera::jpeg(8, 8, camera::exif_tiff(bare))).string()),
            R"(rejected {"code":"image_decode_failed","message":"RAW metadata extraction failed: no camera serial or )"
            R"(make/model in EXIF"})");
  camera::ExifSpec make_only;
  make_only.ifd0 = {camera::ascii(camera::tag::k_make, "Canon"), camera::ascii(camera::tag::k_model, "EOS R5")};
  EXPECT_EQ(
      call("read_calibration_photo_metadata", write("untimed.jpg", camera::jpeg(8, 8, camera::exif_tiff(make_only))).string()),
      R"(rejected {"code":"image_decode_failed","message":"RAW metadata extraction failed: no capture time )"
      R"((DateTimeOriginal) in EXIF"})");
}

}  // namespace
