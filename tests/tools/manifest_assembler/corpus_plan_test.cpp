// How the assembler names kids and photos: kid folders by the export
// folders' byte order, photos by capture time then file name, keepers by the
// end of the file's stem.
#include "tools/manifest_assembler/corpus_plan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corpus/corpus_csv.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace camera = test_support::camera;
using tools::manifest_assembler::GroupsMap;
using tools::manifest_assembler::PlannedKid;
using tools::manifest_assembler::ScanMap;
using tools::manifest_assembler::SourcePhoto;

// Builds a scanned photo from text alone: the path under /export is not created or opened here,
// and `time` is already in the manifest's form, such as 2024-05-01T10:00:00Z.
SourcePhoto photo(const std::string& folder, const std::string& name, const std::string& time) {
  return SourcePhoto{"/export/" + folder + "/" + name, name, time};
}

// "source→new_path" of every planned photo of the kid.
std::vector<std::string> names(const PlannedKid& kid) {
  std::vector<std::string> out;
  for (const auto& p : kid.photos) out.push_back(p.source.file_name + "->" + p.new_path);
  return out;
}

// A keeper's stem ends in `-` or `_` followed by "keep" in either case. The separator is required,
// so `keep.jpg` and `IMG keep.jpg` do not count, and just the last extension is cut off:
// `IMG-keep.jpg.bak` has the stem `IMG-keep.jpg`, which does not end in the mark. A name without
// an extension is all stem, so `x-keep` counts.
TEST(AssemblerKeeper, OnlyTheStemsEndMarksAKeeper) {
  struct Case {
    std::string name;
    bool keeper;
  };
  const std::vector<Case> cases = {
      {"IMG_2-Keep.jpeg", true}, {"IMG_3_keep.jpg", true}, {"IMG_4-KEEP.JPG", true}, {"a.b-keep.jpg", true},
      {"x-keep", true},          {"IMG_1.JPG", false},     {"keep.jpg", false},     {"keeper.jpg", false},
      {"IMG-keep-1.jpg", false}, {"IMG_1.keep", false},    {"IMG-keep.jpg.bak", false}, {"IMG keep.jpg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tools::manifest_assembler::is_keeper_name(c.name), c.keeper) << c.name;
}

TEST(AssemblerPlan, NumbersKidsByFolderBytesAndPhotosByTimeThenName) {
  ScanMap scan;
  scan["anna"] = {photo("anna", "a.jpg", "2024-05-01T10:00:00Z")};
  // All four share one capture time, so the file name decides, byte by byte: `IMG_1.jpg` precedes
  // `IMG_10.jpg` because '.' sorts below '0', `IMG_10.jpg` precedes `IMG_9.jpg` because '1' sorts
  // below '9', and the lower-case `img_1.jpg` comes last.
  scan["Zoe"] = {photo("Zoe", "IMG_9.jpg", "2024-05-01T09:00:00Z"), photo("Zoe", "IMG_10.jpg", "2024-05-01T09:00:00Z"),
                 photo("Zoe", "img_1.jpg", "2024-05-01T09:00:00Z"), photo("Zoe", "IMG_1.jpg", "2024-05-01T09:00:00Z")};
  // Listed out of time order, so that the plan has to sort by capture time rather than keep the
  // order of the scan.
  scan["Ben"] = {photo("Ben", "IMG_3_keep.jpg", "2024-05-01T08:00:03Z"), photo("Ben", "IMG_1.JPG", "2024-05-01T08:00:01Z"),
                 photo("Ben", "IMG_2-Keep.jpeg", "2024-05-01T08:00:02Z")};
  // A folder without photos gets no kid and uses up no number, even with an entry in the groups:
  // four folders go in, three kids come out.
  scan["empty"] = {};
  GroupsMap groups;
  groups["Zoe"] = {2, 3, "S1"};
  groups["empty"] = {1, 1, std::nullopt};

  const auto kids = tools::manifest_assembler::plan_corpus(scan, groups);
  ASSERT_TRUE(kids) << kids.error();
  ASSERT_EQ(kids.value().size(), 3u);
  const auto& ben = kids.value()[0];
  const auto& zoe = kids.value()[1];
  const auto& anna = kids.value()[2];
  // Upper-case letters sort below lower-case ones in bytes, which gives Ben, Zoe, anna; an order
  // that ignored case would put anna first.
  EXPECT_EQ(ben.kid_folder + "<-" + ben.source_folder, "kid_01<-Ben");
  EXPECT_EQ(zoe.kid_folder + "<-" + zoe.source_folder, "kid_02<-Zoe");
  EXPECT_EQ(anna.kid_folder + "<-" + anna.source_folder, "kid_03<-anna");
  // New names have one spelling: `.JPG` and `.jpeg` both become `.jpg`, and `_keep` and `-Keep`
  // both become `-keep`.
  EXPECT_EQ(names(ben), (std::vector<std::string>{"IMG_1.JPG->kid_01/photo_001.jpg", "IMG_2-Keep.jpeg->kid_01/photo_002-keep.jpg",
                                                  "IMG_3_keep.jpg->kid_01/photo_003-keep.jpg"}));
  EXPECT_EQ(names(zoe), (std::vector<std::string>{"IMG_1.jpg->kid_02/photo_001.jpg", "IMG_10.jpg->kid_02/photo_002.jpg",
                                                  "IMG_9.jpg->kid_02/photo_003.jpg", "img_1.jpg->kid_02/photo_004.jpg"}));
  EXPECT_EQ(zoe.fewest, 2u);
  EXPECT_EQ(zoe.most, 3u);
  EXPECT_EQ(zoe.sibling_group, "S1");
  // Ben has no groups entry, so the plan falls back to exactly one face and no sibling label.
  EXPECT_EQ(ben.fewest, 1u);
  EXPECT_EQ(ben.most, 1u);
  EXPECT_EQ(ben.sibling_group, std::nullopt);

  // The fourth column restarts at 1 for each kid, the fifth is 1 for a keeper, and a missing
  // sibling label leaves an empty last field, hence the trailing comma.
  EXPECT_EQ(tools::manifest_assembler::render_manifest(kids.value()),
            std::string(corpus::k_corpus_csv_header) + "\n" +
                "IMG_1.JPG,kid_01/photo_001.jpg,kid_01,1,0,2024-05-01T08:00:01Z,1,1,\n"
                "IMG_2-Keep.jpeg,kid_01/photo_002-keep.jpg,kid_01,2,1,2024-05-01T08:00:02Z,1,1,\n"
                "IMG_3_keep.jpg,kid_01/photo_003-keep.jpg,kid_01,3,1,2024-05-01T08:00:03Z,1,1,\n"
                "IMG_1.jpg,kid_02/photo_001.jpg,kid_02,1,0,2024-05-01T09:00:00Z,2,3,S1\n"
                "IMG_10.jpg,kid_02/photo_002.jpg,kid_02,2,0,2024-05-01T09:00:00Z,2,3,S1\n"
                "IMG_9.jpg,kid_02/photo_003.jpg,kid_02,3,0,2024-05-01T09:00:00Z,2,3,S1\n"
                "img_1.jpg,kid_02/photo_004.jpg,kid_02,4,0,2024-05-01T09:00:00Z,2,3,S1\n"
                "a.jpg,kid_03/photo_001.jpg,kid_03,1,0,2024-05-01T10:00:00Z,1,1,\n");
}

// Two digits for kids and three for photos are minimum widths: the hundredth kid and the
// thousandth photo take one digit more instead of being cut or refused.
TEST(AssemblerPlan, WidensNumbersPastTheirPadding) {
  ScanMap scan;
  for (int k = 0; k < 100; ++k) {
    char folder[16];
    // Zero padding makes byte order match numeric order, so f099 is the last folder and becomes
    // kid_100.
    std::snprintf(folder, sizeof folder, "f%03d", k);
    scan[folder] = {photo(folder, "a.jpg", "2024-05-01T10:00:00Z")};
  }
  for (int i = 0; i < 1000; ++i) {
    char time[32];
    // One photo per second, from 10:00:00 up to 10:16:39 for i = 999, so these photos sort by time
    // in the order they are added.
    std::snprintf(time, sizeof time, "2024-05-01T10:%02d:%02dZ", i / 60, i % 60);
    scan["f099"].push_back(photo("f099", "b" + std::to_string(i) + ".jpg", time));
  }
  const auto kids = tools::manifest_assembler::plan_corpus(scan, {});
  ASSERT_TRUE(kids);
  ASSERT_EQ(kids.value().size(), 100u);
  const auto& last = kids.value().back();
  EXPECT_EQ(last.kid_folder, "kid_100");
  // The folder's own `a.jpg` plus the 1000 added here. It shares 10:00:00 with `b0.jpg` and goes
  // before it by name.
  ASSERT_EQ(last.photos.size(), 1001u);
  EXPECT_EQ(last.photos[998].new_path, "kid_100/photo_999.jpg");
  EXPECT_EQ(last.photos[999].new_path, "kid_100/photo_1000.jpg");
  EXPECT_EQ(kids.value()[8].kid_folder, "kid_09");
  EXPECT_EQ(kids.value()[9].kid_folder, "kid_10");
  const auto rows = corpus::parse_corpus_csv_text(tools::manifest_assembler::render_manifest(kids.value()));
  ASSERT_TRUE(rows) << rows.error();
  // 99 folders with one photo each and one with 1001 make 1100 rows. Reading the manifest back
  // shows that the corpus parser accepts the wider numbers too.
  EXPECT_EQ(rows.value().size(), 1100u);
}

TEST(AssemblerPlan, RefusesACommaInAFileName) {
  ScanMap scan;
  scan["Ben"] = {photo("Ben", "IMG,1.jpg", "2024-05-01T10:00:00Z")};
  // The message gives the full source path, so the file to rename can be found.
  EXPECT_EQ(tools::manifest_assembler::plan_corpus(scan, {}).error(),
            "/export/Ben/IMG,1.jpg has a comma in its name; rename it and re-run");
}

TEST(AssemblerScan, ReadsKidFoldersAndTheirJpegs) {
  test_support::TempDir dir;
  // Replaces the fixture's usual Exif entries with the capture time alone; the scan is expected to
  // turn "2024:05:01 10:00:00" into "2024-05-01T10:00:00Z" without shifting the hour.
  const auto with_time = [](const char* time) {
    auto spec = camera::typical_exif();
    spec.exif = {camera::ascii(camera::tag::k_date_time_original, time)};
    return camera::jpeg(8, 8, camera::exif_tiff(spec));
  };
  std::filesystem::create_directories(dir / "export" / "Ben" / "nested");
  std::filesystem::create_directories(dir / "export" / ".hidden");
  std::filesystem::create_directories(dir / "export" / "Empty");
  camera::write_file(dir / "export" / "Ben" / "IMG_1.JPEG", with_time("2024:05:01 10:00:00"));
  // The one-byte files hold no capture time, and a JPEG without one fails the scan. A successful
  // scan therefore also shows that other extensions, nested folders and hidden folders are not
  // read.
  camera::write_file(dir / "export" / "Ben" / "notes.txt", {'x'});
  camera::write_file(dir / "export" / "Ben" / "IMG_2.png", {'x'});
  camera::write_file(dir / "export" / "Ben" / "nested" / "IMG_3.jpg", {'x'});
  camera::write_file(dir / "export" / ".hidden" / "IMG_4.jpg", {'x'});
  // This one has a valid time, so reading it would not fail; the count of two folders below is
  // what shows that files beside the kid folders are left out.
  camera::write_file(dir / "export" / "loose.jpg", with_time("2024:05:01 10:00:00"));

  const auto scan = tools::manifest_assembler::scan_source(dir / "export");
  ASSERT_TRUE(scan) << scan.error();
  ASSERT_EQ(scan.value().size(), 2u);
  ASSERT_EQ(scan.value().at("Ben").size(), 1u);
  EXPECT_EQ(scan.value().at("Ben")[0].file_name, "IMG_1.JPEG");
  EXPECT_EQ(scan.value().at("Ben")[0].capture_time, "2024-05-01T10:00:00Z");
  // The scan keeps an empty folder as an entry with no photos; it is the planning step that drops
  // it.
  EXPECT_TRUE(scan.value().at("Empty").empty());

  // A hidden JPEG in a kid folder (an AppleDouble companion) is read and has
  // no capture time.
  camera::write_file(dir / "export" / "Ben" / "._IMG_1.JPEG", {0, 5, 22, 7});
  // One photo without a capture time fails the whole scan; it is not skipped, although the other
  // photo in Ben is still good.
  EXPECT_EQ(tools::manifest_assembler::scan_source(dir / "export").error(),
            (dir / "export" / "Ben" / "._IMG_1.JPEG").string() +
                " has no EXIF DateTimeOriginal; export with metadata included");

  // `rfind(prefix, 0)` being 0 means "starts with". The text after the prefix is left unchecked.
  EXPECT_EQ(tools::manifest_assembler::scan_source(dir / "absent").error().rfind(
                "read --source (" + (dir / "absent").string() + "): ", 0),
            0u);
}

}  // namespace
