/*
 * Sidecars are written for a photo path through write_xmp_sidecar and read back as text, both
 * where none exists and over one that an editor left. The checks look for pieces of the XML, for
 * properties that must survive or vanish, and for the old bytes where a write has to be refused.
 * Ratings and labels are given as optional values, and an absent one removes the property. Each
 * test works in its own temporary folder, and no test creates the photo itself.
 */
#include "imaging/edit_bridge/xmp_sidecar.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::xmp_sidecar {
namespace {

namespace fs = std::filesystem;

// A missing file reads as an empty string, so checks that something is absent are paired with one
// that something is present or with a check of the outcome.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Develop settings and a label, as an editor leaves a sidecar.
const std::string k_edited_sidecar =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
    " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
    "  <rdf:Description rdf:about=\"\"\n"
    "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
    "    xmlns:crs=\"http://ns.adobe.com/camera-raw-settings/1.0/\"\n"
    "   xmp:Rating=\"2\" xmp:Label=\"Red\" crs:Exposure2012=\"+0.35\" crs:WhiteBalance=\"Custom\"/>\n"
    " </rdf:RDF>\n"
    "</x:xmpmeta>\n"
    "<?xpacket end=\"w\"?>";

// Turned into text so that a failed comparison prints the error message.
std::string outcome(const base::Result<void, errors::XmpError>& result) {
  return result ? "ok" : result.error().message();
}

class XmpSidecar : public testing::Test {
 protected:
  fs::path photo(const std::string& name = "IMG_0042.CR3") const { return dir_.path() / name; }
  test_support::TempDir dir_;
};

TEST_F(XmpSidecar, RefusesRatingsOutsideTheScaleWithoutTouchingAFile) {
  // The values lie just outside the accepted ones, -1 and 1 to 5. Zero is refused too: no rating
  // is expressed by leaving the value out.
  for (const int rating : {0, 6, -2}) {
    EXPECT_EQ(outcome(write_xmp_sidecar(photo(), {rating, std::nullopt})),
              "Invalid XMP rating: " + std::to_string(rating) + " (must be -1 or 1..=5)");
  }
  // The rating is checked before anything is written, so no sidecar may have appeared.
  EXPECT_FALSE(fs::exists(dir_.path() / "IMG_0042.xmp"));
}

TEST_F(XmpSidecar, NewSidecarIsOneLineWithOnlyTheGivenProperties) {
  // -1 lies outside the stars but is accepted, as the lowest rating allowed.
  ASSERT_EQ(outcome(write_xmp_sidecar(photo(), {-1, std::string("Green")})), "ok");
  const auto text = read(dir_.path() / "IMG_0042.xmp");
  EXPECT_TRUE(text.starts_with("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"")) << text;
  EXPECT_TRUE(text.ends_with("</x:xmpmeta>")) << text;
  EXPECT_TRUE(has(text, "<xmp:Rating>-1</xmp:Rating>")) << text;
  EXPECT_TRUE(has(text, "<xmp:Label>Green</xmp:Label>")) << text;
  EXPECT_FALSE(has(text, "xpacket"));
  EXPECT_FALSE(has(text, "\n"));
  EXPECT_FALSE(has(text, "crs:"));
}

TEST_F(XmpSidecar, KeepsOtherPropertiesAndRemovesAnAbsentLabel) {
  // This sidecar holds its properties as attributes and has a packet wrapper and line breaks.
  // Afterwards they are elements on one line without the wrapper, so what must survive is the
  // values, not the layout.
  write(dir_.path() / "IMG_0042.xmp", k_edited_sidecar);
  ASSERT_EQ(outcome(write_xmp_sidecar(photo(), {4, std::nullopt})), "ok");
  const auto text = read(dir_.path() / "IMG_0042.xmp");
  EXPECT_TRUE(has(text, "<xmp:Rating>4</xmp:Rating>")) << text;
  // No label was given, so the editor's "Red" has to go; an absent value does not mean that the
  // old one is kept.
  EXPECT_FALSE(has(text, "Label")) << text;
  EXPECT_TRUE(has(text, "<crs:Exposure2012>+0.35</crs:Exposure2012>")) << text;
  EXPECT_TRUE(has(text, "<crs:WhiteBalance>Custom</crs:WhiteBalance>")) << text;
  EXPECT_FALSE(has(text, "xpacket"));
  EXPECT_FALSE(has(text, "\n"));

  // The same holds for the rating: the 4 written above is removed.
  ASSERT_EQ(outcome(write_xmp_sidecar(photo(), {std::nullopt, std::nullopt})), "ok");
  EXPECT_FALSE(has(read(dir_.path() / "IMG_0042.xmp"), "Rating"));
}

TEST_F(XmpSidecar, UnreadableSidecarsAreLeftAsTheyWere) {
  struct Bad {
    std::string bytes;
    std::string message_start;
  };
  // The first text is XML that breaks off; the second is closed properly but holds the byte FF,
  // which is not valid UTF-8.
  for (const auto& bad : {Bad{"<x:xmpmeta><rdf:RDF", "XMP read failed: "},
                          Bad{"<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\xff</x:xmpmeta>", "XMP read failed: "}}) {
    write(dir_.path() / "IMG_0042.xmp", bad.bytes);
    const auto result = outcome(write_xmp_sidecar(photo(), {5, std::nullopt}));
    EXPECT_TRUE(result.starts_with(bad.message_start)) << result;
    // Had the write gone ahead with a new document, the content the editor left would be lost, so
    // the bytes must be exactly the old ones.
    EXPECT_EQ(read(dir_.path() / "IMG_0042.xmp"), bad.bytes);
  }
}

TEST_F(XmpSidecar, SidecarNameFollowsThePhotoWhetherOrNotItExists) {
  EXPECT_EQ(sidecar_path("/a/IMG_0042.CR3"), fs::path("/a/IMG_0042.xmp"));
  EXPECT_EQ(sidecar_path("/a/0042"), fs::path("/a/0042.xmp"));
  // Only the last extension is replaced: x.tar.gz becomes x.tar.xmp.
  EXPECT_EQ(sidecar_path("/a/x.tar.gz"), fs::path("/a/x.tar.xmp"));
  ASSERT_EQ(outcome(write_xmp_sidecar(photo("0042"), {3, std::nullopt})), "ok");
  EXPECT_TRUE(has(read(dir_.path() / "0042.xmp"), "<xmp:Rating>3</xmp:Rating>"));
  // Writing the sidecar needs the photo's name alone and must not create the photo.
  EXPECT_FALSE(fs::exists(photo("0042")));
}

TEST_F(XmpSidecar, ReplacingLeavesOtherLinksToTheOldFileAlone) {
  write(dir_.path() / "IMG_0042.xmp", k_edited_sidecar);
  // A hard link gives the same file a second name. Writing into the file in place would change
  // both names, while putting a new file under the old name leaves the other with the old content.
  ASSERT_EQ(::link((dir_.path() / "IMG_0042.xmp").c_str(), (dir_.path() / "elsewhere.xmp").c_str()), 0);
  ASSERT_EQ(outcome(write_xmp_sidecar(photo(), {1, std::nullopt})), "ok");
  EXPECT_EQ(read(dir_.path() / "elsewhere.xmp"), k_edited_sidecar);
  EXPECT_TRUE(has(read(dir_.path() / "IMG_0042.xmp"), "<xmp:Rating>1</xmp:Rating>"));
  // No temporary file may stay behind beside the sidecar.
  for (const auto& entry : fs::directory_iterator(dir_.path()))
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
}

}  // namespace
}  // namespace imaging::edit_bridge::xmp_sidecar
