/*
 * Exercises staged copying on real files in a temporary directory: tests write sources into card()
 * and inspect what arrives in staging(). A free name is taken as asked; a name already held by the
 * same content is reused, and one held by other content leads to a name marked with the hash,
 * first with eight digits, then with the whole of it. Directory listings back up the returned
 * values, so a stray temporary file fails a test even when the result looks right. The last test
 * checks the name marking alone, without files.
 */
#include "imaging/ingest/staged_copy.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "hashing/file_hash.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
using test_support::write_text;
namespace fs = std::filesystem;
namespace staged_copy = imaging::ingest::staged_copy;

// A set makes comparisons independent of the order in which directory_iterator yields entries,
// which is unspecified.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

class StagedCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(card());
    fs::create_directories(staging());
  }
  fs::path card() const { return dir_.path() / "card"; }
  fs::path staging() const { return dir_.path() / "staging"; }

  test_support::TempDir dir_;
};

TEST_F(StagedCopy, CopiesUnderTheFileNameAndAnswersTheContentHash) {
  write_text(card() / "IMG_0001.JPG", "first bytes");
  auto staged = staged_copy::stage_copy(card() / "IMG_0001.JPG", staging(), "IMG_0001.JPG");
  ASSERT_TRUE(staged) << staged.error().message();
  EXPECT_EQ(staged->path, staging() / "IMG_0001.JPG");
  EXPECT_TRUE(staged->newly_created);
  // Hashing the source separately ties the answer to the card's bytes.
  EXPECT_EQ(staged->sha256, hashing::sha256_file(card() / "IMG_0001.JPG").value());
  EXPECT_EQ(read_text(staged->path), "first bytes");
  EXPECT_EQ(names_in(staging()), std::set<std::string>{"IMG_0001.JPG"});  // no temporary left
}

TEST_F(StagedCopy, ReusesAFileWithTheSameContentAndNeverReplacesOtherContent) {
  write_text(card() / "IMG_0001.JPG", "card one");
  write_text(staging() / "IMG_0001.JPG", "card one");
  auto same = staged_copy::stage_copy(card() / "IMG_0001.JPG", staging(), "IMG_0001.JPG");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->newly_created);
  EXPECT_EQ(same->path, staging() / "IMG_0001.JPG");

  // Another card's file of the same name: both stay.
  write_text(card() / "other.JPG", "card two, other bytes");
  auto other = staged_copy::stage_copy(card() / "other.JPG", staging(), "IMG_0001.JPG");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->newly_created);
  EXPECT_EQ(other->path.filename().string(), "IMG_0001-" + other->sha256.substr(0, 8) + ".JPG");
  EXPECT_EQ(read_text(staging() / "IMG_0001.JPG"), "card one");
  EXPECT_EQ(read_text(other->path), "card two, other bytes");

  // The marked name holding yet other content: the whole hash marks it.
  write_text(staging() / ("IMG_0002-" + other->sha256.substr(0, 8) + ".JPG"), "squatter");
  write_text(staging() / "IMG_0002.JPG", "squatter too");
  // Both the plain name and the eight-digit name hold other text, so the third choice is forced.
  // The source is the same as for other, so its hash is too.
  auto third = staged_copy::stage_copy(card() / "other.JPG", staging(), "IMG_0002.JPG");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->path.filename().string(), "IMG_0002-" + other->sha256 + ".JPG");
}

TEST_F(StagedCopy, AFailedCopyLeavesNothingBehind) {
  auto missing = staged_copy::stage_copy(card() / "gone.JPG", staging(), "gone.JPG");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), errors::ImagingErrorKind::FileIo);
  // A folder cannot be read as a file: the temporary goes.
  fs::create_directories(card() / "DCIM.JPG");
  EXPECT_FALSE(staged_copy::stage_copy(card() / "DCIM.JPG", staging(), "DCIM.JPG"));
  // One listing covers both failures above: neither may leave a partial file or a temporary.
  EXPECT_TRUE(names_in(staging()).empty());
}

TEST_F(StagedCopy, LeftoversOfACrashAreRemovedAndNothingElse) {
  write_text(staging() / ".lf-ingest-0123456789abcdef.tmp", "half a file");
  write_text(staging() / "IMG_0001.JPG", "a photo");
  // Shares the prefix but not the .tmp ending, so matching on the prefix alone would wrongly
  // delete it.
  write_text(staging() / ".lf-ingest-notes.txt", "not ours");
  staged_copy::remove_leftovers(staging());
  EXPECT_EQ(names_in(staging()), (std::set<std::string>{".lf-ingest-notes.txt", "IMG_0001.JPG"}));
}

TEST(DisambiguatedName, MarksTheStemWithTheHash) {
  EXPECT_EQ(staged_copy::disambiguated_name("IMG_0001.CR2", "abcdef0123456789"), "IMG_0001-abcdef01.CR2");
  // Without a dot the mark goes at the end. In the next row the last dot decides, so "a.b" stays
  // whole as the stem.
  EXPECT_EQ(staged_copy::disambiguated_name("README", "abcdef0123456789"), "README-abcdef01");
  EXPECT_EQ(staged_copy::disambiguated_name("a.b.jpg", "abcdef0123456789"), "a.b-abcdef01.jpg");
}

}  // namespace
