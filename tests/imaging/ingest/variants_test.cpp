/*
 * Renders source images into a preview and a thumbnail on disk and checks their sizes, pixels,
 * paths and survival across repeated runs. The fixture keeps sources and both kinds of output in
 * separate folders of one temporary directory and decodes through the LibRaw renderer; one RAW
 * test swaps in lambdas to watch the calls. Outputs are filed under the hash passed in, not one
 * taken from the pixels, so a test can change the source and still ask for the same files. Later
 * tests take sizing, cache keys and atomic writes on their own, and a generated DNG goes through
 * the whole path at the end.
 */
#include "imaging/ingest/variants.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "imaging/media/dng_fixture.hpp"
#include "imaging/media/image_fixtures.hpp"
#include "imaging/media/previews.hpp"
#include "imaging/media/thumbnails.hpp"
#include "imaging/media/tmp_files.hpp"
#include "platform/linux/libraw_renderer.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using imaging::ingest::variants::render_variants;
using imaging::ingest::variants::source_decoding;
using imaging::ingest::variants::SourceDecoding;
using imaging::media::Image;
using imaging::media::Size;
using media_fixtures::Rgb;

// 64 hex digits, the length of a SHA-256. The first two, "ab", name the subfolder that the outputs
// go into.
const std::string k_sha = "ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12cd34ef56ab12";

// Computes the digest directly with OpenSSL, so the cache key test has an expected value that
// doesn't come from cache_key_for. SHA-256 fills 32 of the buffer's bytes, which gives 64
// characters.
std::string sha256_hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned i = 0; i < length; ++i) {
    static const char* k_hex = "0123456789abcdef";
    // High half first: a byte of 0x3f appends "3", then "f".
    hex += k_hex[digest[i] >> 4];
    hex += k_hex[digest[i] & 15];
  }
  return hex;
}

class RenderVariants : public testing::Test {
 protected:
  // Puts sources under card/, apart from both output folders, so a count of the files in those
  // sees outputs alone.
  fs::path source(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = dir_ / "card" / name;
    media_fixtures::write_file(path, bytes);
    return path;
  }
  // Names the folder without creating it, as previews() does too. The short hash test relies on
  // this when it asserts that neither exists.
  fs::path thumbs() const { return dir_ / "thumbnails"; }
  fs::path previews() const { return dir_ / "previews"; }
  // Passes renderer_ by address; as a member of the fixture it stays alive for the whole test.
  SourceDecoding decoding() const { return source_decoding(&renderer_); }

  test_support::TempDir dir_;
  platform::linux::LibRawRenderer renderer_;
};

// One row of the size table: the stored size and orientation go in, the two expected output sizes
// come out.
struct SizeCase {
  // Becomes the suffix of the test's name, so GoogleTest needs it unique and made of ASCII letters
  // and digits.
  std::string name;
  Size stored;
  std::uint16_t orientation;  // 0: no Exif segment
  Size preview;
  Size thumbnail;
};

// Two rows differ from the plain rules on purpose: an Exif orientation is
// applied to rendered images (a portrait photo is never stored lying on its
// side), and a panorama too wide for a useful thumbnail is fit into
// 4096 × 256 instead of failing.
const std::vector<SizeCase> k_size_cases = {
    {"Landscape", {4000, 3000}, 0, {1600, 1200}, {341, 256}},
    {"Portrait", {3000, 4000}, 0, {1200, 1600}, {192, 256}},
    {"SmallKeepsItsSize", {800, 600}, 0, {800, 600}, {341, 256}},
    {"ExifOrientationSixIsApplied", {4000, 3000}, 6, {1200, 1600}, {192, 256}},
    {"ExifOrientationThreeKeepsTheSize", {4000, 3000}, 3, {1600, 1200}, {341, 256}},
    {"ThinStripRoundsUp", {10000, 10}, 0, {1600, 2}, {4096, 4}},
    {"TallStrip", {10, 3000}, 0, {5, 1600}, {1, 256}},
};

class VariantSizes : public RenderVariants, public testing::WithParamInterface<SizeCase> {};

// The preview limits the longer side to 1600 and doesn't enlarge; the thumbnail is scaled to 256
// high, up or down. For 4000×3000 that gives 3000 × 1600 / 4000 = 1200 and 4000 × 256 / 3000 =
// 341.3, so 341. A 10000×10 strip would need a thumbnail 256000 wide, so the width of 4096 decides
// instead and the height is 10 × 4096 / 10000 = 4.1, so 4.
TEST_P(VariantSizes, PreviewAndThumbnailHaveTheExpectedSizes) {
  const auto& c = GetParam();
  auto bytes = media_fixtures::jpeg_bytes(media_fixtures::quadrants(c.stored.width, c.stored.height));
  // Zero leaves the JPEG without the segment, which is a different input from one that carries
  // orientation 1.
  if (c.orientation != 0) bytes = media_fixtures::with_orientation(bytes, c.orientation);
  const auto path = source("IMG_0001.JPG", bytes);
  const auto rendered = render_variants(path, k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(rendered) << rendered.error().message();
  // Both paths follow from k_sha alone: the subfolder "ab", then the full hash. The source's own
  // name plays no part.
  EXPECT_EQ(rendered.value().preview, previews() / "ab" / (k_sha + ".jpg"));
  EXPECT_EQ(rendered.value().thumbnail, thumbs() / "ab" / (k_sha + ".jpg"));
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().preview), c.preview);
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().thumbnail), c.thumbnail);
}

INSTANTIATE_TEST_SUITE_P(Cases, VariantSizes, testing::ValuesIn(k_size_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(RenderVariants, APortraitPhotoIsShownUpright) {
  // Stored 400×300 lying on its side, meant to be turned a quarter clockwise.
  const auto bytes = media_fixtures::with_orientation(media_fixtures::jpeg_bytes(media_fixtures::quadrants(400, 300)), 6);
  const auto rendered = render_variants(source("side.jpg", bytes), k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(rendered);
  const auto preview = imaging::media::jpeg::decode(media_fixtures::read_file(rendered.value().preview));
  ASSERT_TRUE(preview);
  const Image& image = preview.value().image;
  EXPECT_EQ(image.size(), (Size{300, 400}));
  // A quarter turn clockwise moves stored (x, y) to (299 − y, x). Output (20, 20) therefore comes
  // from stored (20, 279), and output (280, 380) from stored (380, 19). JPEG is lossy, so the
  // colours are compared with near() and well away from the quadrant borders.
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image, 20, 20), {0, 0, 255}));     // was bottom left
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image, 280, 20), {255, 0, 0}));    // was top left
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(image, 280, 380), {0, 255, 0}));   // was top right
}

TEST_F(RenderVariants, AShortHashFailsBeforeAnythingIsCreated) {
  const auto path = source("a.jpg", media_fixtures::jpeg_bytes(media_fixtures::solid(8, 8, {1, 2, 3})));
  // One digit can't supply the two-digit subfolder name. The folders don't exist before the call,
  // so checking them afterwards shows whether anything was created ahead of the failure.
  const auto rendered = render_variants(path, "a", thumbs(), previews(), decoding());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().kind(), errors::ImagingErrorKind::FileIo);
  EXPECT_EQ(rendered.error().message(), "File I/O error: sha256 prefix unavailable");
  EXPECT_FALSE(fs::exists(thumbs()));
  EXPECT_FALSE(fs::exists(previews()));
}

TEST_F(RenderVariants, ASecondRenderLeavesBothFilesUntouched) {
  const auto path = source("a.png", media_fixtures::png_bytes(media_fixtures::quadrants(640, 480)));
  const auto first = render_variants(path, k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(first) << first.error().message();
  struct stat preview_before {}, thumb_before {};
  ASSERT_EQ(stat(first.value().preview.c_str(), &preview_before), 0);
  ASSERT_EQ(stat(first.value().thumbnail.c_str(), &thumb_before), 0);
  // Different pixels under the same hash: nothing may be rewritten.
  media_fixtures::write_file(path, media_fixtures::png_bytes(media_fixtures::solid(640, 480, {9, 9, 9})));
  // Read before the second call: it answers with the same paths, so the earlier bytes couldn't be
  // recovered afterwards if it did overwrite them.
  const auto preview_bytes = media_fixtures::read_file(first.value().preview);
  const auto thumb_bytes = media_fixtures::read_file(first.value().thumbnail);
  const auto second = render_variants(path, k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(second);
  EXPECT_EQ(second.value().preview, first.value().preview);
  EXPECT_EQ(second.value().thumbnail, first.value().thumbnail);
  struct stat preview_after {}, thumb_after {};
  ASSERT_EQ(stat(second.value().preview.c_str(), &preview_after), 0);
  ASSERT_EQ(stat(second.value().thumbnail.c_str(), &thumb_after), 0);
  // The inode catches what equal bytes would hide: a file written under a temporary name and
  // renamed into place has a new inode even when its content is identical.
  EXPECT_EQ(preview_after.st_ino, preview_before.st_ino);
  EXPECT_EQ(thumb_after.st_ino, thumb_before.st_ino);
  EXPECT_EQ(media_fixtures::read_file(second.value().preview), preview_bytes);
  EXPECT_EQ(media_fixtures::read_file(second.value().thumbnail), thumb_bytes);
  // Nothing but the two files is left behind.
  std::size_t files = 0;
  // is_regular_file() adds 0 or 1, so the "ab" subfolders met on the way don't count.
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "previews")) files += e.is_regular_file();
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "thumbnails")) files += e.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST_F(RenderVariants, ALeftoverThumbnailOfTheSameContentIsMovedIntoPlace) {
  const auto path = source("a.jpg", media_fixtures::jpeg_bytes(media_fixtures::solid(64, 48, {200, 0, 0})));
  // The leftover is named by the cache key of the hash, while the finished thumbnail is named by
  // the hash itself. Both lie in the same subfolder, so the move is a rename within one folder.
  const auto leftover = thumbs() / "ab" / (imaging::media::thumbnails::cache_key_for(k_sha) + ".jpg");
  // This text is no JPEG, so finding it under the final name proves that the file was moved and
  // not rendered again.
  media_fixtures::write_file(leftover, "left by an interrupted run");
  const auto rendered = render_variants(path, k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(rendered);
  EXPECT_FALSE(fs::exists(leftover));
  const auto moved = media_fixtures::read_file(rendered.value().thumbnail);
  EXPECT_EQ(std::string(moved.begin(), moved.end()), "left by an interrupted run");
}

TEST_F(RenderVariants, ALeftoverOfOtherContentIsNeverUsed) {
  // Starts with "ab" like k_sha, so both photos share a subfolder and the file name alone tells
  // them apart.
  const std::string other_sha = "ab" + std::string(62, '0');
  const auto leftover = thumbs() / "ab" / (imaging::media::thumbnails::cache_key_for(other_sha) + ".jpg");
  media_fixtures::write_file(leftover, "another photo");
  const auto path = source("a.jpg", media_fixtures::jpeg_bytes(media_fixtures::solid(64, 48, {200, 0, 0})));
  const auto rendered = render_variants(path, k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(rendered);
  // A readable JPEG of this size shows a fresh render: 64 × 256 / 48 = 341.3, so 341.
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().thumbnail), (Size{341, 256}));
  EXPECT_TRUE(fs::exists(leftover));
}

TEST_F(RenderVariants, UndecodableSourceIsACodecError) {
  const auto path = source("broken.png", {'n', 'o', 't', ' ', 'p', 'n', 'g'});
  const auto rendered = render_variants(path, k_sha, thumbs(), previews(), decoding());
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().kind(), errors::ImagingErrorKind::ImageCodec);
  // A source that doesn't exist reports the same kind as one that can't be decoded, not FileIo, so
  // callers can't tell the two apart by kind.
  EXPECT_EQ(render_variants(dir_ / "missing.jpg", k_sha, thumbs(), previews(), decoding()).error().kind(),
            errors::ImagingErrorKind::ImageCodec);
}

TEST_F(RenderVariants, RawFilesUseTheirPreviewImage) {
  // Counts the decodes: one has to serve both the preview and the thumbnail.
  int raw_calls = 0;
  const SourceDecoding decoding{
      [&](const fs::path& p) -> base::Result<Image, errors::ImagingError> {
        ++raw_calls;
        EXPECT_EQ(p.filename(), "IMG_1.NEF");
        return media_fixtures::solid(1600, 1067, {0, 0, 200});
      },
      [](const fs::path&) -> std::uint8_t {
        ADD_FAILURE() << "a RAW preview is already upright";
        return 1;
      },
  };
  const auto path = source("IMG_1.NEF", {'r', 'a', 'w'});
  const auto rendered = render_variants(path, k_sha, thumbs(), previews(), decoding);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(raw_calls, 1);
  // 1600 is exactly the limit, so the preview keeps its size. The thumbnail's width is 1600 × 256
  // / 1067 = 383.9, so 384.
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().preview), (Size{1600, 1067}));
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().thumbnail), (Size{384, 256}));

  const SourceDecoding failing{
      [](const fs::path&) -> base::Result<Image, errors::ImagingError> {
        return base::fail(errors::ImagingError(errors::ImagingError::RawDecode{"no decodable preview in x"}));
      },
      {},
  };
  // The hash now starts with "cd", for which no files exist yet, so nothing already on disk can
  // answer in place of the failing decoder.
  const auto failed = render_variants(path, "cd" + k_sha.substr(2), thumbs(), previews(), failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "RAW decode failed: no decodable preview in x");
}

TEST_F(RenderVariants, ATransparentImageKeepsItsAlphaOutOfTheColours) {
  Image rgba{200, 100, 4, std::vector<std::uint8_t>(200 * 100 * 4)};
  for (std::size_t i = 0; i < rgba.pixels.size(); i += 4) {
    // i counts bytes, four to a pixel, so i / 4 is the pixel's index and its remainder by 200 the
    // column.
    const bool left = (i / 4) % 200 < 100;
    // Left half opaque green; right half transparent but red underneath.
    rgba.pixels[i] = left ? 0 : 255;
    rgba.pixels[i + 1] = left ? 255 : 0;
    rgba.pixels[i + 2] = 0;
    rgba.pixels[i + 3] = left ? 255 : 0;
  }
  const auto rendered = render_variants(source("a.png", media_fixtures::png_bytes(rgba)), k_sha, thumbs(), previews(), decoding());
  ASSERT_TRUE(rendered) << rendered.error().message();
  const auto thumb = imaging::media::jpeg::decode(media_fixtures::read_file(rendered.value().thumbnail));
  ASSERT_TRUE(thumb);
  // 100 high becomes 256, a factor of 2.56, so the width is 512 and the colour edge moves from
  // column 100 to 256. The pixel checked below, at 250, is six columns inside the green.
  EXPECT_EQ(thumb.value().image.size(), (Size{512, 256}));
  // Premultiplied resampling: no red bleeds into the green next to the edge.
  EXPECT_TRUE(media_fixtures::near(media_fixtures::pixel(thumb.value().image, 250, 128), {0, 255, 0}, 60));
}

TEST(EncodePreview, RoundsTheScaledSides) {
  using imaging::media::previews::preview_size;
  // The short side rounds to the nearest pixel: 10 × 1600 / 10000 = 1.6 gives 2, and 1080 × 1600 /
  // 1620 = 1066.7 gives 1067. A width of exactly 1600 passes through unchanged.
  EXPECT_EQ(preview_size({10000, 10}), (Size{1600, 2}));
  EXPECT_EQ(preview_size({4000, 3000}), (Size{1600, 1200}));
  EXPECT_EQ(preview_size({1620, 1080}), (Size{1600, 1067}));
  EXPECT_EQ(preview_size({1600, 1}), (Size{1600, 1}));
  const auto bytes = imaging::media::previews::encode_preview_from_dynamic_image(media_fixtures::quadrants(3000, 2000));
  ASSERT_TRUE(bytes);
  // Reads the size back from the encoded bytes, which shows that the encoder follows the same
  // rule: 2000 × 1600 / 3000 = 1066.7.
  EXPECT_EQ(imaging::media::jpeg::read_frame_size(bytes.value()).value(), (Size{1600, 1067}));
}

TEST(ThumbnailSize, FollowsTheHeightAndFitsPanoramas) {
  using imaging::media::thumbnails::thumbnail_size;
  EXPECT_EQ(thumbnail_size({4000, 3000}, 256), (Size{341, 256}));
  // 16 × 256 = 4096 is the widest thumbnail that still gets the full height. Past that the width
  // decides: 1000 × 4096 / 100000 = 40.96 gives 41.
  EXPECT_EQ(thumbnail_size({16 * 256, 256}, 256), (Size{4096, 256}));
  EXPECT_EQ(thumbnail_size({100000, 1000}, 256), (Size{4096, 41}));
  // Here the exact height is 0.04, and in the next row the exact width is 0.008. These rows and
  // the zero height pin the lower bound of 1, without which an image would have no pixels.
  EXPECT_EQ(thumbnail_size({100000, 1}, 256), (Size{4096, 1}));
  EXPECT_EQ(thumbnail_size({3, 100000}, 256), (Size{1, 256}));
  EXPECT_EQ(thumbnail_size({40, 30}, 0), (Size{1, 1}));
}

TEST(CacheKey, HashesTheContentKey) {
  const auto key = imaging::media::thumbnails::cache_key_for(k_sha);
  // The prefix is part of the hashed text, so changing it changes every key, and leftovers named
  // by the old keys would no longer be found.
  EXPECT_EQ(key, sha256_hex("v3:" + k_sha));
  EXPECT_EQ(key.size(), 64u);
}

TEST(TmpFiles, AtomicWritesReplaceTheTargetAndCleanUp) {
  test_support::TempDir dir;
  const auto target = dir / "out.bin";
  ASSERT_TRUE(imaging::media::write_bytes_atomic(target, std::vector<std::uint8_t>{1, 2, 3}));
  // Shorter than the first write on purpose: overwriting in place without truncating would leave
  // 4, 2, 3.
  ASSERT_TRUE(imaging::media::write_bytes_atomic(target, std::vector<std::uint8_t>{4}));
  EXPECT_EQ(media_fixtures::read_file(target), std::vector<std::uint8_t>{4});
  // A rename onto a non-empty folder fails and removes the temporary file.
  media_fixtures::write_file(dir / "folder" / "inside");
  const auto failed = imaging::media::write_via_tmp(dir / "folder", media_fixtures::solid(4, 4, {0, 0, 0}));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), errors::ImagingErrorKind::FileIo);
  // The parent folder is missing, and this failure is an ImageCodec error, while the failed rename
  // above is FileIo. Code that sorts errors by kind has to expect both from write_via_tmp.
  const auto missing = imaging::media::write_via_tmp(dir / "nowhere" / "x.jpg", media_fixtures::solid(4, 4, {0, 0, 0}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), errors::ImagingErrorKind::ImageCodec);
  std::size_t entries = 0;
  // Counts the top level alone, so a temporary left beside either target would show up as a third
  // entry.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 2u);  // out.bin and folder
}

}  // namespace

namespace {

TEST(RenderVariantsOfRaw, MakesBothFilesFromARealRawFile) {
  test_support::TempDir dir;
  media_fixtures::write_dng(dir / "IMG_1.dng", 400, 300, 1);
  const platform::linux::LibRawRenderer renderer;
  const auto rendered =
      render_variants(dir / "IMG_1.dng", k_sha, dir / "thumbnails", dir / "previews", source_decoding(&renderer));
  ASSERT_TRUE(rendered) << rendered.error().message();
  // 400×300 is within the limit and stays as it is; the thumbnail is enlarged to 400 × 256 / 300 =
  // 341.3 wide. Orientation 1 means there is nothing to turn.
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().preview), (Size{400, 300}));
  EXPECT_EQ(media_fixtures::jpeg_file_size(rendered.value().thumbnail), (Size{341, 256}));
}

}  // namespace
