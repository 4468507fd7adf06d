#include "platform/gtk/asset_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.hpp"

namespace {

std::string outcome(const std::filesystem::path& path) {
  const auto read = platform::gtk::read_asset_file(path);
  return read ? "bytes " + read.value() : read.error();
}

// Only regular files are served; anything else is refused at once, without
// waiting for a writer or reading a device.
TEST(ReadAssetFile, ServesRegularFilesOnly) {
  test_support::TempDir dir;
  std::ofstream(dir / "thumb.jpg") << "jpeg bytes";
  std::ofstream(dir / "empty.jpg");
  ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  std::filesystem::create_directories(dir / "folder.jpg");

  // Opening the FIFO or /dev/zero as a file would hang here (the entry's
  // time-out tells) or never end reading.
  EXPECT_EQ(outcome(dir / "thumb.jpg"), "bytes jpeg bytes");
  EXPECT_EQ(outcome(dir / "empty.jpg"), "bytes ");
  EXPECT_EQ(outcome(dir / "pipe.jpg"), "not a regular file");
  EXPECT_EQ(outcome("/dev/zero"), "not a regular file");
  EXPECT_EQ(outcome(dir / "folder.jpg"), "not a regular file");
  EXPECT_EQ(outcome(dir / "missing.jpg"), "cannot open the file: No such file or directory");
}

}  // namespace
