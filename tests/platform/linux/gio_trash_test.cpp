#include "platform/linux/gio_trash.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// GIO reads XDG_DATA_HOME once per process; this suite runs in a process of
// its own (one test program run per suite), before anything else asks.
TEST(GioTrash, MovesTheFileIntoTheHomeTrashWithItsRestoreRecord) {
  const test_support::TempDir dir;
  const test_support::ScopedEnv data_home("XDG_DATA_HOME", (dir.path() / "data-home").string());
  fs::create_directories(dir.path() / "data-home");
  const fs::path file = dir.path() / "photos" / "IMG 0001.JPG";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "pixels";

  platform::linux::GioTrash trash;
  const auto moved = trash.move_to_trash(file);
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_FALSE(fs::exists(file));
  const fs::path bin = dir.path() / "data-home" / "Trash";
  EXPECT_TRUE(fs::exists(bin / "files" / "IMG 0001.JPG"));
  std::ifstream info(bin / "info" / "IMG 0001.JPG.trashinfo");
  std::stringstream text;
  text << info.rdbuf();
  EXPECT_NE(text.str().find("Path="), std::string::npos) << text.str();

  const auto missing = trash.move_to_trash(dir.path() / "photos" / "no such file");
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
}

}  // namespace
