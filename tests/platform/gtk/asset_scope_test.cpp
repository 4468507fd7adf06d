/*
 * Checks which paths an asset scope matcher allows, using real files in a temporary directory. The
 * fixture gives each of its tests a new matcher over a data and a cache directory; the tests
 * create files there, ask the matcher, and in one case widen it with a picked folder and file. The
 * last test starts from a matcher without either directory.
 */
#include "platform/gtk/asset_scope.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Creates the parent folders first, since an output stream makes none, and returns the path so
// that a call can sit directly inside allows().
fs::path touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  return path;
}

class AssetScope : public testing::Test {
 protected:
  // Members are initialized in this order: the matcher is built last because it takes the two
  // paths, which derive from tmp.
  test_support::TempDir tmp;
  fs::path data = tmp / "data";
  fs::path cache = tmp / "cache";
  platform::gtk::AssetScopeMatcher scope{data, cache};
};

TEST_F(AssetScope, ServesTheFourDataFoldersAndTheCache) {
  for (const auto* folder : {"sessions/e1", "models", "previews", "thumbnails"})
    EXPECT_TRUE(scope.allows(touch(data / folder / "f.jpg"))) << folder;
  EXPECT_TRUE(scope.allows(touch(cache / "deep" / "er" / "f.bin")));
}

TEST_F(AssetScope, RefusesTheRestOfTheDataDirectory) {
  EXPECT_FALSE(scope.allows(touch(data / "staging" / "e1" / "a.cr3")));
  EXPECT_FALSE(scope.allows(touch(data / "app-settings.json")));
  // A name that merely starts like an allowed folder.
  EXPECT_FALSE(scope.allows(touch(data / "thumbnails-old" / "t.jpg")));
  EXPECT_FALSE(scope.allows(touch(tmp / "elsewhere.jpg")));
}

TEST_F(AssetScope, RefusesMissingRelativeAndEscapingPaths) {
  EXPECT_FALSE(scope.allows(data / "thumbnails" / "missing.jpg"));
  EXPECT_FALSE(scope.allows("thumbnails/t.jpg"));
  touch(tmp / "secret.txt");
  fs::create_directories(data / "thumbnails");
  // The target exists, so this refusal is about leaving the data directory, not about a missing
  // file.
  EXPECT_FALSE(scope.allows(data / "thumbnails" / ".." / ".." / "secret.txt"));
  fs::create_symlink(tmp / "secret.txt", data / "thumbnails" / "link.jpg");
  EXPECT_FALSE(scope.allows(data / "thumbnails" / "link.jpg"));
}

TEST_F(AssetScope, GrowsByPickedFoldersAndFiles) {
  const auto staged = touch(data / "staging" / "e1" / "a.cr3");
  const auto other = touch(data / "staging" / "e2" / "b.cr3");
  const auto picked_file = touch(tmp / "card" / "c.jpg");
  const auto neighbour = touch(tmp / "card" / "d.jpg");
  ASSERT_TRUE(scope.allow_directory_tree(data / "staging" / "e1"));
  ASSERT_TRUE(scope.allow_file(picked_file));
  EXPECT_TRUE(scope.allows(staged));
  EXPECT_FALSE(scope.allows(other));
  EXPECT_TRUE(scope.allows(picked_file));
  // Both files share the folder "card"; picking one must not admit its sibling.
  EXPECT_FALSE(scope.allows(neighbour));
  EXPECT_FALSE(scope.allow_file("relative.jpg"));
}

TEST(AssetScopeWithoutDirectories, ServesOnlyWhatWasAdded) {
  test_support::TempDir tmp;
  platform::gtk::AssetScopeMatcher scope(std::nullopt, std::nullopt);
  const auto file = touch(tmp / "thumbnails" / "t.jpg");
  EXPECT_FALSE(scope.allows(file));
  ASSERT_TRUE(scope.allow_directory_tree(tmp.path()));
  EXPECT_TRUE(scope.allows(file));
}

}  // namespace
