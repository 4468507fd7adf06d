/*
 * Writes files into a temporary directory and loads them by path. A good document must arrive
 * parsed, also through a symbolic link, one that breaks a rule must give a Validation error, and a
 * path that cannot be read as a text document must give an Io error naming the path and the
 * reason.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "imaging/culling/signals/profile_document.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "support/temp_dir.hpp"

namespace imaging::culling::signals {
namespace {

using errors::ScoringProfileErrorKind;

// Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of the
// statement, so the file is complete before a test loads it.
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ProfileFile, ReadsAndValidatesTheDocument) {
  test_support::TempDir dir;
  write(dir / "p.toml", test::profile_document());
  const auto loaded = load_profile_from_path(dir / "p.toml");
  ASSERT_TRUE(loaded) << loaded.error().message();
  EXPECT_EQ(loaded.value().name, "test");
  // A profile kept elsewhere and linked is read through the link.
  std::filesystem::create_symlink(dir / "p.toml", dir / "linked.toml");
  const auto linked = load_profile_from_path(dir / "linked.toml");
  ASSERT_TRUE(linked) << linked.error().message();
  EXPECT_EQ(linked.value().name, "test");

  // Without rule sets the document still parses, but the classifier names a set that does not
  // exist.
  write(dir / "bad.toml", test::profile_document({{"rule_sets", std::nullopt}}));
  const auto invalid = load_profile_from_path(dir / "bad.toml");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().kind, ScoringProfileErrorKind::Validation);
}

TEST(ProfileFile, UnreadableFilesAreIoErrors) {
  test_support::TempDir dir;
  // In UTF-8 the byte 0xE9 opens a three-byte sequence, but a quote follows it, so the text is
  // invalid.
  write(dir / "latin1.toml", "[profile]\nname = \"caf\xe9\"\n");
  // One byte more than the 1048576 allowed.
  write(dir / "huge.toml", std::string((1 << 20) + 1, '#'));
  // Neither waits for a writer nor reads without end.
  ASSERT_EQ(::mkfifo((dir / "fifo.toml").c_str(), 0600), 0);
  // The file type must be judged on the link's target, not on the link itself.
  std::filesystem::create_symlink(dir / "fifo.toml", dir / "linked-fifo.toml");
  const struct {
    std::filesystem::path path;
    std::string why;
  } cases[] = {
      {dir / "missing.toml", "No such file or directory (os error 2)"},
      {dir.path(), "Is a directory (os error 21)"},
      {dir / "latin1.toml", "stream did not contain valid UTF-8"},
      {dir / "huge.toml", "file is larger than 1048576 bytes"},
      {dir / "fifo.toml", "not a regular file"},
      {dir / "linked-fifo.toml", "not a regular file"},
      {"/dev/zero", "not a regular file"},
  };
  for (const auto& c : cases) {
    const auto loaded = load_profile_from_path(c.path);
    ASSERT_FALSE(loaded) << c.path;
    EXPECT_EQ(loaded.error().kind, ScoringProfileErrorKind::Io);
    EXPECT_EQ(loaded.error().message(), "Scoring profile I/O error: " + c.path.string() + ": " + c.why);
  }
}

}  // namespace
}  // namespace imaging::culling::signals
