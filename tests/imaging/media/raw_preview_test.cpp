/*
 * Follows the choice of a preview for a RAW file: embedded JPEGs that reach the 1600 cap come
 * first, then the platform decoder, then smaller embedded ones. FakeRaw supplies candidates, bytes
 * and orientation through a PreviewSource, and OsStub stands for the platform and counts its
 * calls. Colours and sizes in the result reveal which source was used and whether it was scaled or
 * turned. Further tests check the splitting and sizing rules directly, and the last ones use the
 * real preview source or renderer on generated files.
 */
#include "imaging/media/raw_preview.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dng_fixture.hpp"
#include "image_fixtures.hpp"
#include "imaging/media/os_raw_decode.hpp"
#include "logging/log_capture.hpp"
#include "platform/linux/libraw_renderer.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using imaging::media::Image;
using imaging::media::PreviewCandidate;
using imaging::media::PreviewScan;
using imaging::media::PreviewSource;
using imaging::media::Size;
using namespace imaging::media::raw_decode;
using media_fixtures::Rgb;

// A RAW file stand-in: the container is faked, the embedded JPEGs are real.
// Each candidate is a flat colour so the test can tell which one was used.
struct FakeRaw {
  // A candidate's offset is used as an index into this list, not as a position in a file.
  std::vector<std::vector<std::uint8_t>> jpegs;
  std::vector<PreviewCandidate> candidates;
  // Reported by the scan together with the candidates, whereas file_orientation below is answered
  // by a separate callback.
  std::uint8_t orientation = 1;
  bool inspection_fails = false;
  std::uint8_t file_orientation = 1;

  // The candidate keeps the announced width and height even when its bytes are cut, so a corrupt
  // preview is still ranked by its full size.
  void add(std::uint32_t w, std::uint32_t h, Rgb colour, bool corrupt = false) {
    auto bytes = media_fixtures::jpeg_bytes(media_fixtures::solid(w, h, colour));
    if (corrupt) bytes.resize(100);  // cut inside the header: the decoder finds no image
    // This has to run before the bytes are moved: the list's current length is the new entry's
    // index, and the byte count is read here.
    candidates.push_back({jpegs.size(), bytes.size(), w, h});
    jpegs.push_back(std::move(bytes));
  }

  // The callbacks hold a pointer to this object, so it must outlive the source and stay where it
  // is. Fields changed after the call are still seen.
  PreviewSource source() const {
    return {
        [this](const fs::path&) -> base::Result<PreviewScan, errors::ImagingError> {
          if (inspection_fails)
            return base::fail(errors::ImagingError(errors::ImagingError::RawDecode{"unrecognised RAW container"}));
          return PreviewScan{candidates, orientation};
        },
        [this](const fs::path&, const PreviewCandidate& c) -> base::Result<std::vector<std::uint8_t>, errors::ImagingError> {
          return jpegs[c.offset];
        },
        [this](const fs::path&) { return file_orientation; },
    };
  }
};

struct OsStub {
  // Left empty, the stub acts as a platform that can't render the file.
  std::optional<Image> image;
  int calls = 0;
  OsDecoder decoder() {
    return [this](const fs::path&, std::uint32_t max) -> std::optional<Image> {
      ++calls;
      // Checks that the caller hands its cap on to the platform.
      EXPECT_EQ(max, 1600u);
      return image;
    };
  }
};

class RawPreview : public testing::Test {
 protected:
  // The file has to exist, because a missing one is reported before any scan. Its content is
  // irrelevant, since the fake source ignores the path.
  RawPreview() { media_fixtures::write_file(raw_, "not really a raw file"); }
  // Declared ahead of raw_, whose initialiser uses it; members are initialised in declaration
  // order.
  test_support::TempDir dir_;
  fs::path raw_ = dir_ / "IMG_0001.CR3";
};

// Looks within single lines, so the text must not span two. Callers stop the capture first.
bool logged(const lf_test::LogCapture& log, const std::string& text) {
  for (const auto& line : log.file_lines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

using media_fixtures::k_blue;
using media_fixtures::k_green;
using media_fixtures::k_red;

TEST_F(RawPreview, TakesTheSmallestPreviewThatFillsTheCap) {
  FakeRaw raw;
  raw.add(6000, 4000, k_red);
  raw.add(1620, 1080, k_green);
  raw.add(160, 120, k_blue);
  OsStub os;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  ASSERT_TRUE(image) << image.error().message();
  // 1080 * 1600 / 1620 is 1066.7, rounded to 1067. The 6000x4000 preview would give the same size,
  // so the colour check below is what tells the two apart.
  EXPECT_EQ(image.value().size(), (Size{1600, 1067}));
  EXPECT_EQ(image.value().channels, 3);
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 800, 500), k_green));
  EXPECT_EQ(os.calls, 0);
}

TEST_F(RawPreview, TriesTheNextLargePreviewBeforeThePlatform) {
  FakeRaw raw;
  raw.add(6000, 4000, k_red);
  // The smaller of the two large previews is tried first, so cutting this one forces the step to
  // the 6000x4000 one. Decoding fails with a warning that names the announced size, and the
  // platform is still not called.
  raw.add(1620, 1080, k_green, /*corrupt=*/true);
  OsStub os;
  lf_test::LogCapture log;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  log.stop();
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().size(), (Size{1600, 1067}));
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 10, 10), k_red));
  EXPECT_EQ(os.calls, 0);
  EXPECT_TRUE(logged(log, "[imaging::raw_decode][WARN] embedded 1620x1080 JPEG did not decode: "));
}

TEST_F(RawPreview, AsksThePlatformBeforeUsingASmallPreview) {
  FakeRaw raw;
  raw.add(160, 120, k_blue);
  OsStub os;
  // Already at the cap, so it comes back unscaled. Green instead of blue shows that the platform's
  // picture was preferred to the small preview.
  os.image = media_fixtures::solid(1600, 1200, k_green);
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  ASSERT_TRUE(image);
  EXPECT_EQ(os.calls, 1);
  EXPECT_EQ(image.value().size(), (Size{1600, 1200}));
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 0, 0), k_green));
}

TEST_F(RawPreview, UsesASmallPreviewWhenThePlatformFailsAndSaysSo) {
  FakeRaw raw;
  raw.add(320, 240, k_red, /*corrupt=*/true);
  raw.add(160, 120, k_blue);
  // No image is set, so the platform step fails and the small previews are tried, the larger one
  // first. It is corrupt, which leaves the 160x120 one, and that is returned without being
  // enlarged.
  OsStub os;
  lf_test::LogCapture log;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  log.stop();
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().size(), (Size{160, 120}));
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 5, 5), k_blue));
  const std::string expected = "[imaging::raw_decode][WARN] using a 160x120 embedded preview for " + raw_.string() +
                               ": no full-size preview and the OS RAW decoder failed";
  EXPECT_TRUE(logged(log, expected));
}

TEST_F(RawPreview, FailsWhenNothingDecodes) {
  FakeRaw raw;
  // The one embedded preview is cut and the stub has no image, so all steps come up empty and the
  // error names the file.
  raw.add(2000, 1000, k_red, /*corrupt=*/true);
  OsStub os;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().kind(), errors::ImagingErrorKind::RawDecode);
  EXPECT_EQ(image.error().message(), "RAW decode failed: no decodable preview in " + raw_.string());
}

TEST_F(RawPreview, MissingFileIsAnIoErrorAndNeverInspected) {
  FakeRaw raw;
  // If the scan ran before the existence check, its failure would be met first; the not-found
  // error shows that the check comes earlier.
  raw.inspection_fails = true;
  OsStub os;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(dir_ / "gone.NEF", os.decoder(), source);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error().kind(), errors::ImagingErrorKind::FileIo);
  EXPECT_TRUE(image.error().as<errors::ImagingError::FileIo>()->error.is_not_found());
  EXPECT_EQ(image.error().message(), "File I/O error: RAW file not found: " + (dir_ / "gone.NEF").string());
  EXPECT_EQ(os.calls, 0);
}

TEST_F(RawPreview, AFailedInspectionStillReachesThePlatformRenderer) {
  FakeRaw raw;
  raw.inspection_fails = true;
  raw.file_orientation = 6;  // the platform applies it itself: not turned again
  OsStub os;
  // Larger than the cap on purpose, to show that the platform's picture is scaled down too: 2000 *
  // 1600 / 3000 rounds to 1067. A second turn would give 1067x1600 with blue at the top left, so
  // the wide size and the red corner rule it out.
  os.image = media_fixtures::quadrants(3000, 2000);
  lf_test::LogCapture log;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  log.stop();
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().size(), (Size{1600, 1067}));
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 10, 10), k_red));
  EXPECT_TRUE(logged(log, "[WARN] embedded preview scan failed for " + raw_.string() +
                              ": RAW decode failed: unrecognised RAW container"));
}

TEST_F(RawPreview, TurnsThePreviewByItsOrientation) {
  FakeRaw raw;
  // The turn is given by the scan and not written into the JPEG, so it has to be applied from
  // there. It swaps the sides of the capped 1600x1067 picture.
  raw.orientation = 6;
  raw.jpegs.push_back(media_fixtures::jpeg_bytes(media_fixtures::quadrants(2400, 1600)));
  raw.candidates.push_back({0, raw.jpegs[0].size(), 2400, 1600});
  OsStub os;
  const auto source = raw.source();
  const auto image = extract_raw_preview_with(raw_, os.decoder(), source);
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().size(), (Size{1067, 1600}));
  // A quarter turn clockwise brings the bottom-left (blue) quadrant to the top left.
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 100, 100), k_blue));
  // The old top left (red) is now at the top right. A turn the other way would have put green at
  // the top left.
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 1000, 100), k_red));
}

TEST_F(RawPreview, APreviewOfExactlyTheCapIsNotResampled) {
  FakeRaw raw;
  const auto bytes = media_fixtures::jpeg_bytes(media_fixtures::quadrants(1600, 900));
  raw.jpegs.push_back(bytes);
  raw.candidates.push_back({0, bytes.size(), 1600, 900});
  const auto direct = imaging::media::jpeg::decode(bytes);
  ASSERT_TRUE(direct);
  const auto source = raw.source();
  const auto found = first_decodable(raw.candidates, 1, raw_, source);
  ASSERT_TRUE(found);
  // Compared exactly, because near() would hide the small changes that resampling makes. The
  // expected pixels come from decoding the same bytes directly.
  EXPECT_EQ(found->first.pixels, direct.value().image.pixels);
  EXPECT_EQ(found->second.width, 1600u);
}

TEST(SplitByCap, KeepsOrderInBothLists) {
  const std::vector<PreviewCandidate> previews = {
      {0, 1, 6000, 4000}, {1, 1, 160, 120}, {2, 1, 1080, 1600}, {3, 1, 1599, 1000}};
  // The longer side decides, and reaching the cap is enough: 1080x1600 is large, 1599x1000 is
  // small by one pixel. The offsets serve as labels to check the order.
  const auto split = split_by_cap(previews, 1600);
  ASSERT_EQ(split.large.size(), 2u);
  EXPECT_EQ(split.large[0].offset, 0u);
  EXPECT_EQ(split.large[1].offset, 2u);
  ASSERT_EQ(split.small.size(), 2u);
  EXPECT_EQ(split.small[0].offset, 1u);
  EXPECT_EQ(split.small[1].offset, 3u);
}

// The longer side becomes 1600 and the other is scaled and rounded, but never below 1: for 1x5000
// the width would be 0.32 and is kept at 1. Sizes within the cap, such as 160x120, are not
// enlarged.
TEST(DownscaleToCap, RoundsInIntegers) {
  const std::vector<std::pair<Size, Size>> cases = {
      {{1620, 1080}, {1600, 1067}}, {{6000, 4000}, {1600, 1067}}, {{1601, 1}, {1600, 1}},
      {{1600, 1600}, {1600, 1600}}, {{160, 120}, {160, 120}},     {{1, 5000}, {1, 1600}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(capped_size(in), out) << in.width << "x" << in.height;
  const auto image = downscale_to_cap(media_fixtures::solid(1601, 1, k_red));
  ASSERT_TRUE(image);
  EXPECT_EQ(image.value().size(), (Size{1600, 1}));
  // No JPEG is involved here, so a much tighter tolerance than the default holds.
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image.value(), 0, 0), k_red, 2));
}

TEST(OsRawDecode, RefusesUnusableSizes) {
  using imaging::media::os_raw_decode::is_usable_size;
  // A platform result may exceed the requested size up to twofold: for 1600, a side of 3200 passes
  // and 3201 doesn't. Zero sides are refused. With 10000 requested, 16385 is within twofold, so a
  // further limit refuses it.
  EXPECT_TRUE(is_usable_size({1600, 1067}, 1600));
  EXPECT_TRUE(is_usable_size({3200, 1}, 1600));
  EXPECT_FALSE(is_usable_size({3201, 100}, 1600));
  EXPECT_FALSE(is_usable_size({0, 100}, 1600));
  EXPECT_FALSE(is_usable_size({100, 16385}, 10000));
}

TEST(OsRawDecode, GivesNothingForAFileItCannotRender) {
  test_support::TempDir dir;
  media_fixtures::write_file(dir / "junk.NEF", std::string(4096, 'j'));
  // The temporary renderer lives until the end of the full expression, which covers the call.
  EXPECT_FALSE(imaging::media::os_raw_decode::decode_preview(platform::linux::LibRawRenderer(), dir / "junk.NEF", 1600));
}

}  // namespace

namespace {

TEST(ExtractRawPreview, FallsBackToThePlatformRendererForARealRawFile) {
  test_support::TempDir dir;
  media_fixtures::write_dng(dir / "shot.DNG", 128, 96, 8);
  const platform::linux::LibRawRenderer renderer;
  const auto image = imaging::media::raw_decode::extract_raw_preview(dir / "shot.DNG", &renderer);
  ASSERT_TRUE(image) << image.error().message();
  // The 128x96 picture comes back with its sides swapped, so a quarter turn was applied. It isn't
  // scaled, as both sides are below the cap.
  EXPECT_EQ(image.value().size(), (imaging::media::Size{96, 128}));
}

// The whole road on synthetic camera files: the container walk finds the
// large embedded JPEG, it decodes, is capped at 1600 and turned upright, and
// the platform renderer is never asked.
TEST(ExtractRawPreview, UsesTheEmbeddedPreviewOfEveryTiffShape) {
  using test_support::camera::TiffShape;
  test_support::TempDir dir;
  const std::vector<std::pair<std::string, TiffShape>> shapes = {
      {"a.cr2", TiffShape::Cr2}, {"a.nef", TiffShape::Nef}, {"a.arw", TiffShape::Arw},
      {"a.pef", TiffShape::Pef}, {"a.dng", TiffShape::Dng}};
  for (const auto& [name, shape] : shapes) {
    test_support::camera::RawSpec spec;
    // Together with the orientation below, this asks the fixture for a preview that really decodes
    // and has to be turned.
    spec.real_preview = true;
    spec.orientation = 6;
    const auto path = dir / name;
    test_support::camera::write_file(path, test_support::camera::tiff_raw(shape, spec));
    // Counted afresh for each shape, so a failure points to the right one.
    int platform_calls = 0;
    const auto image = extract_raw_preview_with(
        path,
        [&](const fs::path&, std::uint32_t) -> std::optional<Image> {
          // Returning nothing means that a platform call couldn't pass unnoticed as a good
          // preview.
          ++platform_calls;
          return std::nullopt;
        },
        imaging::media::default_preview_source());
    ASSERT_TRUE(image) << name << ": " << image.error().message();
    // A wide preview capped at 1600x1067 and turned a quarter gives these sides; without the turn
    // they would be the other way round.
    EXPECT_EQ(image->size(), (Size{1067, 1600})) << name;
    EXPECT_EQ(platform_calls, 0) << name;
  }
}

}  // namespace

