#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/scan.hpp"
#include "logging/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

// A chain of folders whose whole path is longer than the system lets one
// path be, made and removed one level at a time through descriptors.
class DeepTree {
 public:
  DeepTree(const std::filesystem::path& root, int levels, std::size_t name_length) : name_(name_length, 'd') {
    fds_.push_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (int i = 0; i < levels; ++i) {
      ::mkdirat(fds_.back(), name_.c_str(), 0700);
      fds_.push_back(::openat(fds_.back(), name_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    ::close(::openat(fds_.back(), "IMG_1.JPG", O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  }
  ~DeepTree() {
    ::unlinkat(fds_.back(), "IMG_1.JPG", 0);
    for (std::size_t i = fds_.size() - 1; i > 0; --i) {
      ::close(fds_[i]);
      ::unlinkat(fds_[i - 1], name_.c_str(), AT_REMOVEDIR);
    }
    ::close(fds_[0]);
  }
  const std::string& folder_name() const { return name_; }

 private:
  std::string name_;
  std::vector<int> fds_;
};

// A file the walk cannot reach by its whole path is listed, or named in a
// warning: never dropped without a trace.
TEST(ScanDirectoryDepth, AFileBelowTheLongestPathIsListedOrNamed) {
  test_support::TempDir dir;
  const DeepTree tree(dir.path(), 60, 100);  // about 6,060 characters deep
  lf_test::LogCapture capture;
  const auto scanned = commands::scan::scan_directory_blocking(dir.path());
  capture.stop();
  ASSERT_TRUE(scanned) << scanned.error().message;
  const auto& files = scanned.value().files;
  const bool listed = std::any_of(files.begin(), files.end(), [](const auto& f) { return f.name == "IMG_1.JPG"; });
  const auto events = capture.events();
  const bool named = std::any_of(events.begin(), events.end(), [&](const auto& e) {
    return e.message.find("[WARN]") != std::string::npos &&
           e.message.find(tree.folder_name() + "/IMG_1.JPG") != std::string::npos;
  });
  EXPECT_TRUE(listed || named) << "files: " << files.size() << ", warnings: " << events.size();
}

}  // namespace
