/*
 * Checks that reading a whole file respects a byte limit, both as text and as raw bytes. A file
 * larger than the limit gives file_too_large and no partial content, even if the system reports no
 * size for it. A missing file is told apart by is_not_found.
 */
#include "base/file_bytes.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of the
// statement, so the file is complete when the function returns.
void write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileBytes, ReadsUpToTheLimitAndRefusesMore) {
  const test_support::TempDir dir;
  struct Case {
    std::size_t size;
    std::size_t limit;
    bool fits;
  };
  // The limit is inclusive: 10 bytes fit a limit of 10, 11 do not, and an empty file fits a limit
  // of 0.
  for (const Case c : {Case{0, 0, true}, Case{0, 10, true}, Case{10, 10, true}, Case{11, 10, false},
                       Case{200'000, 200'000, true}, Case{200'001, 200'000, false}}) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, limit " + std::to_string(c.limit));
    const fs::path file = dir.path() / "f";
    std::string bytes(c.size, '\0');
    // Bytes that change with the position reveal lost or shifted data, which a file of equal bytes
    // would hide.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
    write(file, bytes);
    const auto text = base::read_file_text(file, c.limit);
    const auto raw = base::read_file_bytes(file, c.limit);
    ASSERT_EQ(text.has_value(), c.fits);
    ASSERT_EQ(raw.has_value(), c.fits);
    if (c.fits) {
      EXPECT_EQ(text.value(), bytes);
      EXPECT_EQ(std::string(raw.value().begin(), raw.value().end()), bytes);
    } else {
      EXPECT_EQ(text.error().code, std::errc::file_too_large);
      EXPECT_EQ(raw.error().code, std::errc::file_too_large);
    }
  }
}

// Files whose size the system does not report (procfs) are read to their end
// and held to the same limit.
TEST(FileBytes, FilesWithoutASizeAreStillBounded) {
  const auto whole = base::read_file_text("/proc/self/status", 1 << 20);
  ASSERT_TRUE(whole.has_value());
  EXPECT_NE(whole.value().find("Name:"), std::string::npos);
  // The status text is longer than 16 bytes, so this must be an error and not the first 16 bytes.
  const auto cut = base::read_file_text("/proc/self/status", 16);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error().code, std::errc::file_too_large);
}

TEST(FileBytes, AMissingFileIsNotFound) {
  const test_support::TempDir dir;
  const auto result = base::read_file_bytes(dir.path() / "absent", 10);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().is_not_found());
}

}  // namespace
