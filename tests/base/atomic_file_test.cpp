/*
 * Checks file replacement by way of a temporary file in the target's folder, which takes the
 * target's name when it is committed. replace_file does this in one call, while FileReplacement
 * splits it into begin, write and commit and drops the temporary if it is abandoned. The tests
 * look at the folder afterwards: the target holds either the old or the new content, and no
 * temporary of the attempt remains. The naming of temporaries, file modes and the refusal to
 * overwrite are covered as well.
 */
#include "base/atomic_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
namespace fs = std::filesystem;

// Every entry of `dir`, sorted, so a stray temporary file shows.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted to compare as a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// Runs its tests once per durability, because flushing must not change what can be seen in the
// folder.
class ReplaceFile : public testing::TestWithParam<base::Durability> {};

TEST_P(ReplaceFile, CreatesThenReplacesAndLeavesNoTemporary) {
  test_support::TempDir dir;
  const auto target = dir / "settings.json";
  ASSERT_TRUE(base::replace_file(target, "first, longer text", {GetParam(), false}));
  // The second content has 3 bytes against 18 before, so a write over the old file without
  // truncation would leave a visible tail.
  ASSERT_TRUE(base::replace_file(target, std::vector<std::uint8_t>{'2', 'n', 'd'}, {GetParam(), false}));
  EXPECT_EQ(read_text(target), "2nd");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"settings.json"});
}

TEST_P(ReplaceFile, CreatesMissingFoldersOnlyWhenAsked) {
  test_support::TempDir dir;
  const auto target = dir / "a" / "b" / "roots";
  // The second option, false here, says whether missing parent folders may be created.
  const auto refused = base::replace_file(target, "x", {GetParam(), false});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is_not_found());
  // Not even the first missing folder may appear when creation was not asked for.
  EXPECT_FALSE(fs::exists(dir / "a"));
  ASSERT_TRUE(base::replace_file(target, "x", {GetParam(), true}));
  EXPECT_EQ(read_text(target), "x");
  // A folder that cannot be made (a file stands in its place) is an error too.
  const auto blocked = base::replace_file(target / "below", "y", {GetParam(), true});
  // `target` is a plain file by now, so it cannot serve as the parent folder of "below" even with
  // folder creation on.
  ASSERT_FALSE(blocked);
  EXPECT_EQ(read_text(target), "x");
}

// A file cannot be renamed over a folder, so the new content gets written and the last step fails,
// which is when the temporary is easiest to forget.
TEST_P(ReplaceFile, FailedRenameKeepsTheTargetAndRemovesTheTemporary) {
  test_support::TempDir dir;
  fs::create_directories(dir / "marker" / "occupied");  // a folder in the file's place
  const auto failed = base::replace_file(dir / "marker", "new", {GetParam(), false});
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().message().empty());
  EXPECT_TRUE(fs::is_directory(dir / "marker" / "occupied"));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"marker"});
}

INSTANTIATE_TEST_SUITE_P(Durabilities, ReplaceFile,
                         testing::Values(base::Durability::Flushed, base::Durability::Unflushed),
                         [](const auto& info) { return info.param == base::Durability::Flushed ? "Flushed" : "Unflushed"; });

TEST(FileReplacement, AbandonedReplacementRemovesItsTemporaryAndKeepsTheTarget) {
  test_support::TempDir dir;
  const auto target = dir / "thumb.jpg";
  ASSERT_TRUE(base::replace_file(target, "old", {base::Durability::Unflushed, false}));
  {
    // The inner block ends the object's life without a commit; its destructor has to remove the
    // temporary before the checks that follow.
    auto replacement = base::FileReplacement::begin(target, {base::Durability::Unflushed, false});
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement->write(std::string_view("half of the new")));
    EXPECT_TRUE(fs::exists(replacement->temp_path()));
    EXPECT_EQ(replacement->temp_path().parent_path(), dir.path());  // same folder: the rename cannot copy
  }
  EXPECT_EQ(read_text(target), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"thumb.jpg"});
}

TEST(FileReplacement, WritesInPiecesAndRefusesUseAfterCommit) {
  test_support::TempDir dir;
  auto replacement = base::FileReplacement::begin(dir / "out.bin");
  ASSERT_TRUE(replacement);
  ASSERT_TRUE(replacement->write(std::string_view("ab")));
  ASSERT_TRUE(replacement->write(std::vector<std::uint8_t>{'c'}));
  ASSERT_TRUE(replacement->commit());
  EXPECT_EQ(read_text(dir / "out.bin"), "abc");
  // The object is spent after a commit: later calls must fail and leave the committed file alone.
  EXPECT_FALSE(replacement->write(std::string_view("d")));
  EXPECT_FALSE(replacement->commit());
  EXPECT_EQ(read_text(dir / "out.bin"), "abc");
}

// Expects names of the form target.pid-counter.tmp. The pid keeps processes apart and the counter
// keeps calls within one process apart.
TEST(TempSibling, NamesTheTargetThePidAndACounterInTheSameFolder) {
  const auto first = base::temp_sibling("/x/ab/abc.jpg");
  const std::string prefix = "/x/ab/abc.jpg." + std::to_string(::getpid()) + "-";
  ASSERT_EQ(first.string().rfind(prefix, 0), 0u) << first;
  ASSERT_EQ(first.extension(), ".tmp");
  // stoull stops at the first character that is not a digit, so the ".tmp" behind the counter does
  // no harm.
  const auto n = std::stoull(first.string().substr(prefix.size()));
  // The counter goes up by one per call, which holds here as long as no other thread asks for a
  // name in between.
  EXPECT_EQ(base::temp_sibling("/x/ab/abc.jpg").string(), prefix + std::to_string(n + 1) + ".tmp");
  // A byte that is not valid UTF-8 becomes U+FFFD in the temporary's name.
  EXPECT_EQ(base::temp_sibling("/x/ab/\xff.jpg").filename().string().rfind("\xef\xbf\xbd.jpg.", 0), 0u);
  // Without a file name the sibling goes inside the folder named.
  EXPECT_EQ(base::temp_sibling("/x/ab/").string().rfind("/x/ab/cache.", 0), 0u);
  EXPECT_EQ(base::temp_sibling("..").string().rfind("../cache.", 0), 0u);
}

TEST(ReplaceOptions, ASecretFileIsOwnerOnlyEvenOverAStrayTemporary) {
  test_support::TempDir dir;
  const auto target = dir / "secret.json";
  // The name the next replacement will use, taken by a world-readable leftover.
  const auto used = base::temp_sibling(target).filename().string();
  // Predicts the next name from the one just used up: after secret.json.4711-8.tmp the next
  // replacement takes secret.json.4711-9.tmp. A further temp_sibling call before replace_file
  // would shift the counter and miss the stray file.
  const auto counter = std::stoull(used.substr(used.rfind('-') + 1));
  const auto next = dir / (used.substr(0, used.rfind('-') + 1) + std::to_string(counter + 1) + ".tmp");
  std::ofstream(next) << "stray";
  // A mode given at creation does not apply to a file that already exists, so simply opening this
  // leftover would carry its wide permissions over to the secret.
  fs::permissions(next, fs::perms::all);
  ::umask(022);
  base::ReplaceOptions options;
  options.mode = 0600;
  ASSERT_TRUE(base::replace_file(target, std::string_view("new"), options));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_text(target), "new");
  // The stray file is gone too, since its name was needed for the new temporary.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"secret.json"});
}

TEST(ReplaceOptions, WithoutReplacingAnExistingTargetStaysAndTheCommitFails) {
  test_support::TempDir dir;
  const auto target = dir / "report.csv";
  base::ReplaceOptions options;
  // Turns the commit into a create-only step: the first call succeeds because the target is
  // absent, the second must fail.
  options.replace_existing = false;
  ASSERT_TRUE(base::replace_file(target, std::string_view("first"), options));
  const auto refused = base::replace_file(target, std::string_view("second"), options);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, std::errc::file_exists);
  EXPECT_EQ(read_text(target), "first");
  // The refused second attempt has to remove its temporary as well.
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"report.csv"});
}

}  // namespace
