/*
 * Tests the folder scan at two levels. The first tests build small trees and call the blocking
 * scan directly, checking what is listed, in which order, and how images and captures are counted.
 * The later ones send the scan_directory command through an app handle, where arguments and
 * allowed roots are checked before the scan runs. Both levels use real files in temporary folders.
 */
#include "commands/scan.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "imaging/media/image_fixtures.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using commands::scan::scan_directory_blocking;
using media_fixtures::write_file;

// name:image:capture for each listed file, in order.
std::vector<std::string> summary(const commands::scan::ScanDirectoryResponse& r) {
  std::vector<std::string> out;
  for (const auto& f : r.files)
    out.push_back(f.name + ":" + (f.is_image ? "image" : "-") + ":" + (f.is_capture ? "capture" : "-"));
  return out;
}

// The paths in files are relative to the scanned folder. The total count has no field of its own:
// it has to equal the size of expected.
struct ScanCase {
  std::string name;
  std::vector<std::string> files;
  std::vector<std::string> expected;
  std::uint64_t images;
  std::uint64_t captures;
};

// A JPG beside a raw file with the same stem is the same shot: both are images, but just the raw
// file counts, giving 2 images and 1 capture. The folder and the case of the stem have to match,
// or both count. Names sort before folders, with digits read as numbers, so IMG_2 in z comes
// before IMG_10 in a, although as text "1" sorts before "2". A dot hides a folder's whole content,
// as with A.JPG in .thumbs.
const std::vector<ScanCase> k_scan_cases = {
    {"Empty", {}, {}, 0, 0},
    {"HiddenEntriesArePrunedAtEveryDepth", {".DS_Store", ".thumbs/A.JPG", "sub/.hidden/B.NEF", "sub/.c.jpg"}, {}, 0, 0},
    {"RawAndTwinAreBothImagesOneCapture",
     {"IMG_0001.CR3", "IMG_0001.JPG"},
     {"IMG_0001.CR3:image:capture", "IMG_0001.JPG:image:-"},
     2,
     1},
    {"PairingNeedsTheSameFolder",
     {"a/IMG_0001.CR3", "b/IMG_0001.JPG"},
     {"IMG_0001.CR3:image:capture", "IMG_0001.JPG:image:capture"},
     2,
     2},
    {"StemsCompareWithCase",
     {"IMG_0001.CR3", "img_0001.jpg"},
     {"IMG_0001.CR3:image:capture", "img_0001.jpg:image:capture"},
     2,
     2},
    {"OtherFilesAreListedButNotImages",
     {"notes.txt", "clip.MOV", "README"},
     {"README:-:-", "clip.MOV:-:-", "notes.txt:-:-"},
     0,
     0},
    {"NaturalOrderWhateverTheFolder",
     {"z/IMG_2.JPG", "a/IMG_10.JPG"},
     {"IMG_2.JPG:image:capture", "IMG_10.JPG:image:capture"},
     2,
     2},
};

class ScanDirectory : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanDirectory, ListsCountsAndOrders) {
  test_support::TempDir dir;
  // Rows name files in folders that are not created here, so write_file has to make the parents
  // too.
  for (const auto& f : GetParam().files) write_file(dir / f);
  const auto scanned = scan_directory_blocking(dir.path());
  ASSERT_TRUE(scanned) << scanned.error().message;
  EXPECT_EQ(summary(scanned.value()), GetParam().expected);
  EXPECT_EQ(scanned.value().total_count, GetParam().expected.size());
  EXPECT_EQ(scanned.value().image_count, GetParam().images);
  EXPECT_EQ(scanned.value().capture_count, GetParam().captures);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanDirectory, testing::ValuesIn(k_scan_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ScanDirectory, DescribesEachFile) {
  test_support::TempDir dir;
  write_file(dir / "sub" / "Shot.JPEG", std::string(1234, 'x'));
  write_file(dir / "noext");
  // Neither byte can occur in UTF-8, so each turns into its own replacement character, and this
  // happens in the name, the path and the extension alike.
  write_file(dir / "b.\xff\xfe", "ab");
  const auto scanned = scan_directory_blocking(dir.path());
  ASSERT_TRUE(scanned);
  // Code point order puts upper case first.
  const std::string bad = "\xef\xbf\xbd\xef\xbf\xbd";
  // The extension is lower-cased while name and path keep their case, and it is empty when the
  // name has no dot. Comparing the whole text also fixes the order of the keys.
  EXPECT_EQ(commands::scan::response_json(scanned.value()),
            R"({"files":[{"name":"Shot.JPEG","path":")" + (dir / "sub" / "Shot.JPEG").string() +
                R"(","extension":"jpeg","size_bytes":1234,"is_image":true,"is_capture":true},)"
                R"({"name":"b.)" + bad + R"(","path":")" + (dir / "b.").string() + bad + R"(","extension":")" + bad +
                R"(","size_bytes":2,"is_image":false,"is_capture":false},)"
                R"({"name":"noext","path":")" + (dir / "noext").string() +
                R"(","extension":"","size_bytes":1,"is_image":false,"is_capture":false}],)"
                R"("total_count":3,"image_count":1,"capture_count":1})");
}

TEST(ScanDirectory, LinksAreNotListedNorEntered) {
  test_support::TempDir dir;
  test_support::TempDir elsewhere;
  // The link targets are real and readable, so their absence from the list comes from the scan
  // passing over links, not from broken ones. Following them would bring in files from outside the
  // chosen folder.
  write_file(elsewhere / "A.JPG");
  write_file(dir / "B.JPG");
  fs::create_symlink(elsewhere / "A.JPG", dir / "A.JPG");
  fs::create_symlink(elsewhere.path(), dir / "folder");
  const auto scanned = scan_directory_blocking(dir.path());
  ASSERT_TRUE(scanned);
  EXPECT_EQ(summary(scanned.value()), std::vector<std::string>{"B.JPG:image:capture"});
}

TEST(ScanDirectory, SameNamesTieOnThePath) {
  test_support::TempDir dir;
  // Created in another order than expected below, since a file system promises no order of its
  // own; the result has to come from the sort.
  write_file(dir / "b" / "A.JPG");
  write_file(dir / "a" / "A.JPG");
  write_file(dir / "a" / "x" / "A.JPG");
  const auto scanned = scan_directory_blocking(dir.path());
  ASSERT_TRUE(scanned);
  std::vector<std::string> paths;
  // The temporary folder's name changes from run to run, so paths are compared relative to it.
  for (const auto& f : scanned.value().files) paths.push_back(fs::path(f.path).lexically_relative(dir.path()).string());
  EXPECT_EQ(paths, (std::vector<std::string>{"a/A.JPG", "a/x/A.JPG", "b/A.JPG"}));
}

TEST(ScanDirectory, RefusesMissingPathsAndFiles) {
  test_support::TempDir dir;
  write_file(dir / "file.jpg");
  // A missing path and a path to a file share an error code and differ just in the message, so
  // both parts are checked.
  const auto missing = scan_directory_blocking(dir / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, errors::CommandErrorCode::FileSystem);
  EXPECT_EQ(missing.error().message, "Directory does not exist");
  const auto file = scan_directory_blocking(dir / "file.jpg");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code, errors::CommandErrorCode::FileSystem);
  EXPECT_EQ(file.error().message, "Path is not a directory");
}

class ScanDirectoryCommand : public testing::Test {
 protected:
  // Members are built in the order they are declared, so data_ has to stay above app_: its folder
  // must exist when the app is set up, and it is removed after the app is gone.
  ScanDirectoryCommand() : app_(test_support::app_at(data_.path())) {}
  test_support::TempDir data_;
  test_support::TempDir outside_;
  lib::AppHandle app_;
};

TEST_F(ScanDirectoryCommand, ScansAFolderUnderAnAllowedRoot) {
  write_file(data_ / "import" / "IMG_1.NEF");
  write_file(data_ / "import" / "IMG_1.JPG");
  const auto answer = test_support::call_command(
      app_, "scan_directory", nlohmann::json{{"path", (data_ / "import").string()}}.dump());
  ASSERT_EQ(answer.kind, lib::AnswerKind::Resolved) << answer.json;
  const auto json = nlohmann::ordered_json::parse(answer.json);
  // The pair counts as 2 files, 2 images and 1 capture. The JPG is listed first because J sorts
  // before N, although it is not the capture.
  EXPECT_EQ(json["total_count"], 2);
  EXPECT_EQ(json["image_count"], 2);
  EXPECT_EQ(json["capture_count"], 1);
  EXPECT_EQ(json["files"][0]["name"], "IMG_1.JPG");
  EXPECT_EQ(json["files"][0]["extension"], "jpg");
}

TEST_F(ScanDirectoryCommand, RefusesAPathOutsideTheRootsBeforeReadingIt) {
  // The folder exists and holds an image, so a scan that ran would succeed; the refusal has to
  // come from the root check.
  write_file(outside_ / "IMG_1.JPG");
  const auto answer =
      test_support::call_command(app_, "scan_directory", nlohmann::json{{"path", outside_.path().string()}}.dump());
  EXPECT_EQ(test_support::describe(answer),
            R"(rejected {"code":"path_not_allowed","message":"Path is not under an allowed root"})");
  // A folder the photographer picked becomes allowed.
  app_.app_state().picked_roots().register_path(outside_.path());
  // The same app handle gives another answer now, so the picked roots are looked up at each call
  // and not fixed when the app is set up.
  const auto picked =
      test_support::call_command(app_, "scan_directory", nlohmann::json{{"path", outside_.path().string()}}.dump());
  EXPECT_EQ(picked.kind, lib::AnswerKind::Resolved) << picked.json;
}

TEST_F(ScanDirectoryCommand, ReportsTheFileSystemErrorsAsCommandErrors) {
  // The file lies under the allowed data folder, so the request gets past the root check and the
  // error comes from the scan itself.
  write_file(data_ / "file.jpg");
  const auto answer =
      test_support::call_command(app_, "scan_directory", nlohmann::json{{"path", (data_ / "file.jpg").string()}}.dump());
  EXPECT_EQ(test_support::describe(answer), R"(rejected {"code":"file_system","message":"Path is not a directory"})");
  // Arguments that cannot be read are refused with a plain string, not with an object holding code
  // and message, so a caller has to handle both forms.
  const auto missing_arg = test_support::call_command(app_, "scan_directory", "{}");
  EXPECT_EQ(test_support::describe(missing_arg),
            R"(rejected "invalid args `path` for command `scan_directory`: command scan_directory missing required key path")");
}

}  // namespace
