/*
 * Builds a imitation /proc in a temporary folder and compares the names read from it, then looks
 * for this very program in the real one.
 */
#include "platform/linux/proc_process_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace platform::linux {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

TEST(ProcProcessList, GivesEachNumberedFolderShortNameAndExecutableName) {
  const test_support::TempDir root;
  write(root / "101/comm", "Adobe Lightroom\n");
  // The target does not exist and need not: the name is the last part of the link's text, so a
  // link to nothing will do.
  fs::create_symlink("/opt/wine/drive_c/Adobe/Lightroom.exe", root.path() / "101/exe");
  write(root / "202/comm", "bash\n");  // its executable cannot be read, as for another user's process
  fs::create_directories(root / "303");  // ended while listed: nothing left to read
  fs::create_directories(root / "404");
  fs::create_symlink("/usr/bin/python3.11 (deleted)", root.path() / "404/exe");
  write(root / "self/comm", "not-a-process\n");
  write(root / "cpuinfo", "processor : 0\n");

  auto names = ProcProcessList(root.path()).names();
  // Folders are listed in no fixed order. After sorting by byte value, capitals come before small
  // letters.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Adobe Lightroom", "Lightroom.exe", "bash", "python3.11 (deleted)"}));
}

TEST(ProcProcessList, SeesThisProgramInTheRealProcAndNothingInAMissingRoot) {
  const auto names = ProcProcessList().names();
  // Taken from the exe link because the kernel cuts comm to 15 characters.
  const auto own = fs::read_symlink("/proc/self/exe").filename().string();
  EXPECT_NE(std::find(names.begin(), names.end(), own), names.end());
  EXPECT_TRUE(ProcProcessList("/nonexistent/proc").names().empty());
}

}  // namespace
}  // namespace platform::linux
