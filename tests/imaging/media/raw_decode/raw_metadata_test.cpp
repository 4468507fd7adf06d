/*
 * Runs metadata extraction from a file on disk to its JSON, its error or its logged warnings. Most
 * tests write a synthetic camera file into a temporary directory, extract from that path and
 * compare the outcome with full expected strings. The container table leans on fixtures that carry
 * the same EXIF values, so differently packed files must give the same JSON. Where warnings
 * matter, the capture starts before the extraction and warnings() ends it afterwards.
 */
#include "imaging/media/raw_decode/raw_metadata.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "base/utf8.hpp"
#include "logging/log_capture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace imaging::media::raw_decode {
namespace {

namespace cam = test_support::camera;
namespace tag = cam::tag;

// Absent make and model are written as empty strings, the other absent fields as null. Tests
// compare the whole text, so the key order counts too.
const std::string k_empty_json =
    R"({"camera_make":"","camera_make_clean":"","camera_model":"","camera_model_clean":"","camera_serial":null,)"
    R"("capture_time":null,"lens_model":null,"iso":null,"aperture":null,"shutter_seconds":null,)"
    R"("white_balance_kelvin":null})";

// Shared by the container table and the rendered-image test; cases with other values are derived
// from it by replacing text.
const std::string k_typical_json =
    R"({"camera_make":"Canon","camera_make_clean":"Canon","camera_model":"Canon EOS R5",)"
    R"("camera_model_clean":"Canon EOS R5","camera_serial":"qx7730042","capture_time":"2024-05-01T10:34:56Z",)"
    R"("lens_model":"RF24-70mm F2.8 L IS USM","iso":400,"aperture":2.8,"shutter_seconds":0.004,)"
    R"("white_balance_kelvin":null})";

// The messages of the captured log records at warn level.
std::vector<std::string> warnings(lf_test::LogCapture& capture) {
  // The capture is stopped before its events are read, so call this after the code under test has
  // run.
  capture.stop();
  std::vector<std::string> out;
  const std::string marker = "[imaging::raw_decode][WARN] ";
  for (const auto& e : capture.events()) {
    // Anything ahead of the marker is dropped along with it, and records from other modules or
    // levels don't match, so tests can compare complete lists.
    const auto at = e.message.find(marker);
    if (at != std::string::npos) out.push_back(e.message.substr(at + marker.size()));
  }
  return out;
}

// Quotes and backslashes must come out escaped. Floats are written in short form: 1.4f as 1.4 and
// not the 1.39999998 that widening to double would show, and 30.0f without a fraction. The ISO is
// the largest 32-bit value, which would turn negative if it were handled as signed.
TEST(RawMetadataJson, WritesEveryKeyInOrderWithNulls) {
  EXPECT_EQ(to_json(RawMetadata{}), k_empty_json);
  RawMetadata m;
  m.camera_make = m.camera_make_clean = "Say \"cheese\"\\";
  m.aperture = 1.4f;
  m.shutter_seconds = 30.0f;
  m.iso = 4294967295u;
  const auto json = to_json(m);
  EXPECT_NE(json.find(R"("camera_make":"Say \"cheese\"\\")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("iso":4294967295,"aperture":1.4,"shutter_seconds":30,)"), std::string::npos) << json;
}

struct RawCase {
  std::string name;
  // A function rather than bytes, so a file is built when its own test runs and not while the
  // table is set up.
  std::function<cam::Bytes()> make;
  std::string expected_json;
};

class ExtractRawMetadata : public testing::TestWithParam<RawCase> {};

TEST_P(ExtractRawMetadata, ReadsEveryContainer) {
  test_support::TempDir dir;
  // The name has no extension, so the container has to be recognised from the content.
  const auto path = dir / "capture";
  cam::write_file(path, GetParam().make());
  const auto r = extract_raw_metadata(path);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(to_json(*r), GetParam().expected_json);
}

cam::Cr3Spec cr3_with_clashes() {
  auto spec = cam::typical_cr3();
  // Both blocks name a lens and a make: the first block's values win.
  spec.cmt1.ifd0.push_back(cam::ascii(tag::k_lens_model, "from CMT1"));
  // The first block already carries a make, so this one must lose and the expected JSON keeps
  // "Canon".
  spec.cmt2.ifd0.push_back(cam::ascii(tag::k_make, "Other"));
  return spec;
}

// Splits the record in two: make and model sit in the file's own EXIF, whose EXIF directory is
// emptied, and the remaining values come from the embedded JPEG. The JPEG also names a make,
// "Other", which must not replace "Panasonic".
cam::Bytes rw2_split_across_blocks() {
  cam::RawSpec spec;
  spec.exif.ifd0 = {cam::ascii(tag::k_make, "Panasonic"), cam::ascii(tag::k_model, "DC-S5")};
  spec.exif.exif.clear();
  cam::ExifSpec jpeg_exif = cam::typical_exif();
  jpeg_exif.ifd0 = {cam::ascii(tag::k_make, "Other")};
  return cam::rw2(spec, jpeg_exif);
}

std::string with_make_model(std::string json, const std::string& make, const std::string& model,
                            const std::string& serial) {
  // Searching on after the inserted text matters when the new text contains the old one. The
  // serial is replaced by itself in the table below, and a search from the same position would
  // never end. The loop is needed because make and model appear twice, plain and clean.
  const auto replace = [&](const std::string& from, const std::string& to) {
    for (auto at = json.find(from); at != std::string::npos; at = json.find(from, at + to.size())) {
      json.replace(at, from.size(), to);
    }
  };
  // The serial is passed as ready JSON, quotes included, while model and make get their quotes
  // here. Matching with quotes keeps "Canon" from hitting the start of "Canon EOS R5".
  replace(R"("qx7730042")", serial);
  replace(R"("Canon EOS R5")", "\"" + model + "\"");
  replace(R"("Canon")", "\"" + make + "\"");
  return json;
}

INSTANTIATE_TEST_SUITE_P(
    Containers, ExtractRawMetadata,
    testing::ValuesIn(std::vector<RawCase>{
        {"Cr2WholeFile", [] { return cam::tiff_raw(cam::TiffShape::Cr2); }, k_typical_json},
        {"NefWholeFile", [] { return cam::tiff_raw(cam::TiffShape::Nef); }, k_typical_json},
        {"PefBigEndian", [] { return cam::tiff_raw(cam::TiffShape::Pef); }, k_typical_json},
        {"DngWholeFile", [] { return cam::tiff_raw(cam::TiffShape::Dng); }, k_typical_json},
        {"OrfPrefix", [] { return cam::orf(); }, k_typical_json},
        {"RafJpeg", [] { return cam::raf(); }, k_typical_json},
        {"Cr3BothBlocks", [] { return cam::cr3(cam::typical_cr3()); }, k_typical_json},
        {"Cr3FirstBlockWins", [] { return cam::cr3(cr3_with_clashes()); },
         [] {
           auto json = k_typical_json;
           // 23 is the length of the lens name being replaced; the JSON quotes around it stay in
           // place.
           json.replace(json.find("RF24-70mm F2.8 L IS USM"), 23, "from CMT1");
           return json;
         }()},
        {"Rw2PrefixThenJpeg", rw2_split_across_blocks,
         with_make_model(k_typical_json, "Panasonic", "DC-S5", R"("qx7730042")")},
    }),
    [](const auto& info) { return info.param.name; });

// A RAW file name doesn't make up for content without a container. The cause goes to the log as a
// warning, and the returned error then says that no EXIF could be read.
TEST(ExtractRawMetadata, ZerosWithARawNameFailAfterACannotLocateWarning) {
  test_support::TempDir dir;
  const auto path = dir / "IMG_0001.CR2";
  cam::write_file(path, cam::Bytes(4096, 0));
  lf_test::LogCapture capture;
  const auto r = extract_raw_metadata(path);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), errors::ImagingErrorKind::RawMetadataExtraction);
  const std::string shown = base::display_path(path);
  EXPECT_EQ(r.error().message(), "RAW metadata extraction failed: no readable EXIF in " + shown);
  EXPECT_EQ(warnings(capture), std::vector<std::string>{"EXIF: cannot locate EXIF in " + shown +
                                                        ": RAW decode failed: unrecognised RAW container"});
}

TEST(ExtractRawMetadata, BlocksThatDoNotParseAreWarnedAboutAndSkipped) {
  test_support::TempDir dir;
  const auto path = dir / "broken.cr3";
  auto spec = cam::typical_cr3();
  const auto good = cam::cr3(spec);
  // Spoil the first block's byte-order mark, leaving the second intact.
  auto file = good;
  const std::string text(file.begin(), file.end());
  // The block's data starts right after its four-letter type, so this is the index of the first
  // byte-order character.
  const auto cmt1 = text.find("CMT1") + 4;
  file[cmt1] = 'X';
  cam::write_file(path, file);
  lf_test::LogCapture capture;
  const auto r = extract_raw_metadata(path);
  ASSERT_TRUE(r);
  // Make and model were in the spoilt block alone and are now empty, while the ISO and serial come
  // from the intact one. One bad block therefore doesn't fail the extraction.
  EXPECT_EQ(r->camera_make, "");
  EXPECT_EQ(r->iso, 400u);
  EXPECT_EQ(r->camera_serial, "qx7730042");
  const std::string shown = base::display_path(path);
  EXPECT_EQ(warnings(capture),
            (std::vector<std::string>{"EXIF: embedded block in " + shown + " did not parse: invalid TIFF byte order",
                                      "EXIF has no camera make/model (make present: false, model present: false)"}));
}

// The EXIF directory keeps its default content, so the serial is still found. The make is trimmed
// before it is reported, and the missing model is an empty string, not an error.
TEST(ExtractRawMetadata, MissingMakeOrModelIsOnlyAWarning) {
  test_support::TempDir dir;
  const auto path = dir / "a.nef";
  cam::RawSpec spec;
  spec.exif.ifd0 = {cam::ascii(tag::k_make, "  NIKON CORPORATION ")};
  cam::write_file(path, cam::tiff_raw(cam::TiffShape::Nef, spec));
  lf_test::LogCapture capture;
  const auto r = extract_raw_metadata(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->camera_make, "NIKON CORPORATION");
  EXPECT_EQ(r->camera_model_clean, "");
  EXPECT_EQ(r->camera_serial, "qx7730042");
  EXPECT_EQ(warnings(capture),
            std::vector<std::string>{"EXIF has no camera make/model (make present: true, model present: false)"});
}

TEST(ExtractRawMetadata, MissingFileIsANotFoundFileIoError) {
  test_support::TempDir dir;
  const auto path = dir / "absent.cr3";
  const auto r = extract_raw_metadata(path);
  ASSERT_FALSE(r);
  // ASSERT is needed here, because the next line dereferences the error as the FileIo kind.
  ASSERT_EQ(r.error().kind(), errors::ImagingErrorKind::FileIo);
  EXPECT_TRUE(r.error().as<errors::ImagingError::FileIo>()->error.is_not_found());
  EXPECT_EQ(r.error().message(), "File I/O error: RAW file not found: " + base::display_path(path));

  // Both entry points report a missing file as file I/O, but one message says "RAW file" and the
  // other "Image file".
  const auto j = extract_jpeg_metadata(dir / "absent.jpg");
  ASSERT_FALSE(j);
  EXPECT_EQ(j.error().message(), "File I/O error: Image file not found: " + base::display_path(dir / "absent.jpg"));
}

// One EXIF block is wrapped in JPEG, PNG and WebP, and also stored bare as a TIFF file, since the
// block is itself a TIFF structure. The record must not depend on the wrapping.
TEST(ExtractJpegMetadata, ReadsExifFromRenderedImages) {
  test_support::TempDir dir;
  const auto exif = cam::exif_tiff(cam::typical_exif());
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, cam::Bytes>>{
           {"a.jpg", cam::jpeg(40, 30, exif)}, {"a.png", cam::png_with_exif(exif)},
           {"a.webp", cam::webp_with_exif(exif, true)}, {"a.tif", exif}}) {
    cam::write_file(dir / name, bytes);
    const auto r = extract_jpeg_metadata(dir / name);
    ASSERT_TRUE(r) << name;
    EXPECT_EQ(to_json(*r), k_typical_json) << name;
  }
}

// A rendered image without EXIF still succeeds, unlike a RAW file in which none can be read. The
// exact list also shows that no second warning about make and model follows.
TEST(ExtractJpegMetadata, WithoutExifGivesAnEmptyRecordAndAWarning) {
  test_support::TempDir dir;
  const auto path = dir / "plain.jpg";
  cam::write_file(path, cam::jpeg(40, 30));
  lf_test::LogCapture capture;
  const auto r = extract_jpeg_metadata(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(to_json(*r), k_empty_json);
  EXPECT_EQ(warnings(capture), std::vector<std::string>{"EXIF: parse failed for " + base::display_path(path) +
                                                        ": no EXIF data found"});
}

// The same gap in a RAW file logs a warning; here it stays silent. A model without a make or an
// image id is not enough for a serial.
TEST(ExtractJpegMetadata, KeepsMakeAndModelWithoutWarningWhenOnlyOneIsThere) {
  test_support::TempDir dir;
  const auto path = dir / "a.jpg";
  cam::ExifSpec spec;
  spec.ifd0 = {cam::ascii(tag::k_model, "X100V")};
  cam::write_file(path, cam::jpeg(8, 8, cam::exif_tiff(spec)));
  lf_test::LogCapture capture;
  const auto r = extract_jpeg_metadata(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->camera_make, "");
  EXPECT_EQ(r->camera_model, "X100V");
  EXPECT_EQ(r->camera_serial, std::nullopt);
  EXPECT_TRUE(warnings(capture).empty());
}

}  // namespace
}  // namespace imaging::media::raw_decode
