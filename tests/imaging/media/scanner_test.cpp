/*
 * Builds small folder trees in temporary directories and compares what the scanner returns with
 * hand-written lists, as paths relative to the root so that the temporary location drops out. A
 * scan is expected to pair files by folder and stem, leave out a rendered file whose RAW twin is
 * present, skip links and hidden names, and sort by natural file name order. The source walk,
 * sibling lookup, pairing keys, extension test and natural comparison are also tested directly,
 * the last three on literal strings and paths that need no files. Tests share no state: those that
 * need a disk make their own TempDir.
 */
#include "imaging/media/scanner.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_fixtures.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/natural_order.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using imaging::media::natural_compare;
using namespace imaging::media::scanner;
using media_fixtures::write_file;

// Works on the text of the paths and does not resolve links, so a link returned by the scanner
// would show up under its own name. The order is kept, which lets callers check sorting and
// content in one comparison.
std::vector<std::string> relative(const std::vector<fs::path>& paths, const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.lexically_relative(root).string());
  return out;
}

struct ScanCase {
  // Becomes part of the test name, so it must be unique in the table and made of letters, digits
  // and underscores.
  std::string name;
  std::vector<std::string> files;
  // In the expected output order, since vectors are compared element by element. The order of
  // files is just the order of creation.
  std::vector<std::string> captures;
};

// Twins share folder and stem, and the stem ends at the last dot. "A.CR3.jpg" has stem "A.CR3"
// while "A.cr3" has stem "A", so both stay, with 'C' sorting before 'c'. In NaturalOrder the file
// name alone decides: 9, 10, 100, although the middle one lies in a subfolder.
const std::vector<ScanCase> k_scan_cases = {
    {"RawWinsOverItsTwin", {"A.CR3", "A.JPG", "B.JPG"}, {"A.CR3", "B.JPG"}},
    {"StemsCompareWithCase", {"A.CR3", "a.jpg"}, {"A.CR3", "a.jpg"}},
    {"PairingNeedsTheSameFolder", {"A.CR3", "sub/A.JPG"}, {"A.CR3", "sub/A.JPG"}},
    {"OnlyTheLastExtensionCounts", {"A.cr3", "A.CR3.jpg"}, {"A.CR3.jpg", "A.cr3"}},
    {"HiddenFilesAndFoldersNeverAppear", {".hidden.jpg", ".cache/A.JPG", ".cache/deep/B.NEF", "C.JPG"}, {"C.JPG"}},
    {"VideoSidecarsAndOthersAreNotCaptures", {"clip.MOV", "A.XMP", "A.THM", "notes.txt", "README"}, {}},
    {"NaturalOrder", {"DSC_100.NEF", "DSC_9.NEF", "x/DSC_10.NEF"}, {"DSC_9.NEF", "x/DSC_10.NEF", "DSC_100.NEF"}},
    {"EveryRenderedFormatCounts",
     {"a.png", "b.webp", "c.tiff", "d.TIF", "e.bmp", "f.gif", "g.jpeg"},
     {"a.png", "b.webp", "c.tiff", "d.TIF", "e.bmp", "f.gif", "g.jpeg"}},
    {"EveryRawFormatWinsOverItsTwin",
     {"a.cr2", "a.jpg", "b.nef", "b.png", "c.arw", "c.tif", "d.raf", "d.gif", "e.orf", "e.bmp", "f.dng", "f.webp",
      "g.pef", "g.jpeg", "h.rw2", "h.tiff"},
     {"a.cr2", "b.nef", "c.arw", "d.raf", "e.orf", "f.dng", "g.pef", "h.rw2"}},
    {"EmptyFolder", {}, {}},
};

class ScanImages : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanImages, FindsTheCaptures) {
  test_support::TempDir dir;
  // Cases such as ".cache/deep/B.NEF" rely on write_file making the missing parent folders.
  for (const auto& file : GetParam().files) write_file(dir / file);
  const auto scanned = scan_images(dir.path());
  ASSERT_TRUE(scanned) << scanned.error().message();
  EXPECT_EQ(relative(scanned.value(), dir.path()), GetParam().captures);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanImages, testing::ValuesIn(k_scan_cases),
                         [](const auto& info) { return info.param.name; });

// The plain tests can share the suite name because the parameterised ones are registered under the
// prefix "Cases/ScanImages".
TEST(ScanImages, LinksAreNeitherCapturesNorEntered) {
  test_support::TempDir dir;
  // A separate root, so that its files can be reached from dir through the link alone. If the scan
  // entered linked_folder, B.JPG and inner/C.JPG would appear in the result.
  test_support::TempDir elsewhere;
  write_file(elsewhere / "B.JPG");
  write_file(elsewhere / "inner/C.JPG");
  write_file(dir / "A.JPG");
  // The name has a capture extension and the target is a regular file, so it is the link itself
  // that must be recognised.
  fs::create_symlink(dir / "A.JPG", dir / "link.jpg");
  fs::create_symlink(elsewhere.path(), dir / "linked_folder");
  const auto scanned = scan_images(dir.path());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(relative(scanned.value(), dir.path()), std::vector<std::string>{"A.JPG"});
}

TEST(ScanImages, SizesCountOnlyTheCaptures) {
  test_support::TempDir dir;
  write_file(dir / "A.CR3", std::string(2500, 'r'));
  write_file(dir / "A.JPG", std::string(800, 'j'));
  write_file(dir / "B.PNG", std::string(30, 'p'));
  const auto scanned = scan_images_with_sizes(dir.path());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(relative(scanned.value().paths, dir.path()), (std::vector<std::string>{"A.CR3", "B.PNG"}));
  // 2500 for A.CR3 plus 30 for B.PNG. The 800 bytes of A.JPG stay out because its RAW twin
  // represents the capture.
  EXPECT_EQ(scanned.value().total_bytes, 2530u);

  // A folder with files but no captures is a success with a zero total, not an error.
  test_support::TempDir empty;
  write_file(empty / "notes.txt");
  const auto none = scan_images_with_sizes(empty.path());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none.value().paths.empty());
  EXPECT_EQ(none.value().total_bytes, 0u);
}

// The two entry points are each given a bad root: an existing file, refused even though its
// extension is that of a capture, and a path that does not exist. The messages tell the two apart
// and name the full path.
TEST(ScanImages, FailsOnlyAtTheRoot) {
  test_support::TempDir dir;
  write_file(dir / "file.jpg");
  const auto file_root = scan_images(dir / "file.jpg");
  ASSERT_FALSE(file_root);
  EXPECT_EQ(file_root.error().message(), "Path is not a directory: " + (dir / "file.jpg").string());
  const auto missing = scan_images_with_sizes(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Directory not found: " + (dir / "missing").string());
}

TEST(SourceWalk, GoesDeeperThanItsOpenFoldersWithoutLosingEntries) {
  test_support::TempDir dir;
  // Each level holds a file, a nested folder, and more files listed after
  // it, which must survive the level's handle being closed.
  std::vector<std::string> expected;
  fs::path level = dir.path();
  for (int depth = 0; depth < 25; ++depth) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
      write_file(level / name);
      expected.push_back((level / name).lexically_relative(dir.path()).string());
    }
    // The folder comes into being when the next round writes into it. The last name, level24, is
    // therefore not created, which leaves 25 folders with 4 files each, 100 in total.
    level /= "level" + std::to_string(depth);
  }
  auto walk = walk_source_files(dir.path());
  std::vector<std::string> found;
  while (auto file = walk.next()) found.push_back(file->lexically_relative(dir.path()).string());
  // The walk follows the listing order of the file system, which is not fixed, so both lists are
  // sorted before comparing.
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // Equality shows that the limit held and also that the tree was deep enough to reach it. Raising
  // the limit above the 25 levels built here would make this fail until the tree is made deeper.
  EXPECT_EQ(walk.peak_open_folders(), SourceWalk::k_max_open_folders);
}

TEST(SourceWalk, YieldsEachFolderInListingOrderDepthFirst) {
  test_support::TempDir dir;
  write_file(dir / "sub/one.jpg");
  write_file(dir / "sub/two.jpg");
  write_file(dir / "top.jpg");
  auto walk = walk_source_files(dir.path());
  std::vector<fs::path> found;
  while (auto file = walk.next()) found.push_back(*file);
  ASSERT_EQ(found.size(), 3u);
  // The two files of "sub" come together, however the root lists "sub".
  const auto parent_of = [&](std::size_t i) { return found[i].parent_path().filename().string(); };
  // An order of sub, top, sub would mean that the walk left the folder halfway; it fails here
  // because position 1 has another parent than position 0. If top.jpg comes first, positions 1 and
  // 2 must both be from "sub".
  if (parent_of(0) == "sub")
    EXPECT_EQ(parent_of(1), "sub");
  else
    EXPECT_EQ(parent_of(1), parent_of(2));
}

// Gives the names exactly as readdir reports them, unsorted and with "." and ".." included;
// sorting them would defeat the purpose. Names are copied because a later readdir may overwrite
// the entry.
std::vector<std::string> listing_order(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* d = opendir(folder.c_str());
  while (const dirent* e = readdir(d)) names.emplace_back(e->d_name);
  closedir(d);
  return names;
}

TEST(RenderedSibling, FindsTheFirstListedTwin) {
  test_support::TempDir dir;
  write_file(dir / "A.ORF");
  write_file(dir / "A.JPG");
  write_file(dir / "A.png");
  write_file(dir / "A.xmp");
  write_file(dir / "a.tif");
  // Which twin is listed first depends on the file system, so the expected answer is read from the
  // same folder. A.xmp is no rendered image and a.tif differs in the case of its stem, so neither
  // is a candidate.
  std::string first;
  for (const auto& name : listing_order(dir.path()))
    if (name == "A.JPG" || name == "A.png") {
      first = name;
      break;
    }
  EXPECT_EQ(rendered_sibling(dir / "A.ORF"), dir / first);
  // The question makes sense for a RAW file: a rendered file gets no answer even with A.ORF and
  // A.png beside it.
  EXPECT_EQ(rendered_sibling(dir / "A.JPG"), std::nullopt);
  EXPECT_EQ(rendered_sibling(dir / "B.NEF"), std::nullopt);
  EXPECT_EQ(rendered_sibling("A.ORF"), std::nullopt);
}

TEST(RenderedSibling, SkipsLinksAndFolders) {
  test_support::TempDir dir;
  write_file(dir / "A.NEF");
  write_file(dir / "target.jpg");
  // Both the link and the folder below have a matching stem and a rendered extension, so the entry
  // type alone rules them out. Adding A.gif later shows that they are passed over and do not end
  // the search.
  fs::create_symlink(dir / "target.jpg", dir / "A.jpg");
  fs::create_directory(dir / "A.png");
  EXPECT_EQ(rendered_sibling(dir / "A.NEF"), std::nullopt);
  write_file(dir / "A.gif");
  EXPECT_EQ(rendered_sibling(dir / "A.NEF"), dir / "A.gif");
}

TEST(CapturePairing, KeysAndRules) {
  EXPECT_EQ(capture_key("/card/DCIM/IMG_1.CR3"), (CaptureKey{"/card/DCIM", "IMG_1"}));
  EXPECT_EQ(capture_key("IMG_1"), (CaptureKey{"", "IMG_1"}));
  // RAW files have to be added before the questions are asked, because a rendered file counts as a
  // capture as long as no RAW with its key is known. After adding /d/A.CR3, /d/A.JPG is refused,
  // while /e/A.JPG has another folder in its key and passes. Hidden names are refused even when
  // they are RAW.
  CapturePairing pairing;
  pairing.add_if_raw("/d/A.CR3");
  pairing.add_if_raw("/d/B.JPG");  // not a RAW file: adds nothing
  EXPECT_TRUE(pairing.is_capture("/d/A.CR3"));
  EXPECT_FALSE(pairing.is_capture("/d/A.JPG"));
  EXPECT_TRUE(pairing.is_capture("/d/B.JPG"));
  EXPECT_TRUE(pairing.is_capture("/e/A.JPG"));
  EXPECT_FALSE(pairing.is_capture("/d/.A.JPG"));
  EXPECT_FALSE(pairing.is_capture("/d/.B.NEF"));
  EXPECT_FALSE(pairing.is_capture("/d/A.MOV"));
}

struct ExtensionCase {
  std::string path;
  bool raw;
  bool jpeg;
};

TEST(HasExtensionIn, ComparesTheLastExtensionIgnoringAsciiCase) {
  using namespace imaging::media::formats;
  // A leading dot alone starts no extension, a trailing dot gives an empty one, and a trailing
  // slash is ignored. Bytes outside ASCII must simply fail to match.
  const std::vector<ExtensionCase> cases = {
      {"a.JPG", false, true},     {"a.Jpeg", false, true},  {"a.cr3", true, false}, {"/x/a.RW2", true, false},
      {".jpg", false, false},     {"a.jpg.", false, false}, {"a", false, false},    {"a.jpg.txt", false, false},
      {"a.\xff", false, false},   {"a.jp\xc3\xa9", false, false}, {"dir.jpg/", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(has_extension_in(c.path, RAW_EXTENSIONS), c.raw) << c.path;
    EXPECT_EQ(has_extension_in(c.path, JPEG_EXTENSIONS), c.jpeg) << c.path;
  }
}

struct OrderCase {
  std::string left;
  std::string right;
  int expected;  // -1, 0, 1
};

TEST(NaturalCompare, OrdersLikeStrnatcmp) {
  // Digit runs without a leading zero compare as whole numbers, so the longer run is larger: 10
  // beats 2 although '1' is below '2'. A leading zero switches to digit by digit comparison, which
  // is why "x05" sorts after "x025".
  const std::vector<OrderCase> cases = {
      {"IMG_2.JPG", "IMG_10.JPG", -1},
      {"DSC_100.NEF", "DSC_10.NEF", 1},
      {"a01", "a1", -1},      // leading zero: compared like fractions
      {"x05", "x025", 1},     // 5 > 2 at the first differing digit
      {"a 1", "a1", 0},       // white space is skipped
      {"a\u00a01", "a1", 0},  // Unicode white space too
      {"A", "a", -1},         // code point order: upper case first
      {"abc", "abcd", -1},    // a prefix first
      {"12", "12", 0},
      {"ab12x", "ab12y", -1},
      {"\u00e9", "f", 1},
      {"", "a", -1},
  };
  for (const auto& c : cases) {
    const auto order = natural_compare(c.left, c.right);
    // Reduces the result to its sign, the part that the table states.
    EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.expected) << c.left << " vs " << c.right;
  }
}

TEST(SortNaturally, IsStableAndUsesFileNamesOnly) {
  // The two same.jpg entries compare equal and must keep their input order, /b before /a;
  // comparing full paths would swap them.
  std::vector<fs::path> paths = {"/z/IMG_10.JPG", "/a/IMG_2.JPG", "/b/same.jpg", "/a/same.jpg", "/c/\xff.jpg"};
  sort_naturally(paths);
  // A name that is not UTF-8 sorts as the empty name.
  EXPECT_EQ(paths, (std::vector<fs::path>{"/c/\xff.jpg", "/a/IMG_2.JPG", "/z/IMG_10.JPG", "/b/same.jpg", "/a/same.jpg"}));
}

}  // namespace
