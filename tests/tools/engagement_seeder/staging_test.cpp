// Staging corpus photos: safe corpus paths, a staging root outside the
// corpus, hard links where possible, and no silently stale staged file.
#include "tools/engagement_seeder/staging.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using tools::engagement_seeder::check_new_path;
using tools::engagement_seeder::check_staging_root;
using tools::engagement_seeder::link_or_copy;

// Missing parent folders are made first. The temporary stream closes at the end of the statement,
// so the bytes are on file before the next call looks at them. An existing file is truncated in
// place and keeps its inode.
void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Stream buffer iterators take the bytes as they are, white space included. A file that cannot be
// opened reads as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two names on one volume with the same inode number are one file, which is how the tests below
// tell a hard link from a copy. 0 stands for a path that stat cannot reach.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(SeederNewPath, OnlyPlainRelativeNamesPass) {
  // Dots matter only as a whole name, so `..photo.jpg` passes, and so do a space and a backslash,
  // which is an ordinary character in a POSIX file name.
  for (const auto* ok : {"kid_01/photo_001.jpg", "photo.jpg", "a/b/c.jpg", "kid_01/..photo.jpg", "kid 01/p\\q.jpg"})
    EXPECT_TRUE(check_new_path(ok)) << ok;
  // An empty name counts as bad wherever it stands: the whole path, between two slashes, or after
  // a closing slash.
  for (const auto* bad : {"", "/etc/passwd", "../outside.jpg", "kid_01/../../x.jpg", "kid_01/./a.jpg", "./a.jpg",
                          "kid_01//a.jpg", "kid_01/", "..", "."}) {
    const auto refused = check_new_path(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error(), "corpus new_path " + std::string(bad) + " is not a relative path of plain folder and file names");
  }
  // The explicit length keeps the NUL byte inside the string. Without it the text would end at the
  // NUL and become `a`, a name that passes.
  EXPECT_FALSE(check_new_path(std::string("a\0b.jpg", 7)));
}

TEST(SeederStagingRoot, MayNotBeTheCorpusOrInsideIt) {
  test_support::TempDir dir;
  fs::create_directories(dir / "corpus" / "kid_01");
  // Shares its first letters with the corpus folder, so comparing the paths as plain text would
  // wrongly place it inside.
  fs::create_directories(dir / "corpus-2");
  fs::create_symlink(dir / "corpus", dir / "alias");
  for (const auto& outside : {dir / "staging", dir / "corpus-2", dir.path(), dir / "corpus-2" / "x"})
    EXPECT_TRUE(check_staging_root(outside, dir / "corpus")) << outside;
  // Some of these folders do not exist yet, and others reach the corpus through a symlink, a
  // closing slash or `..`. The check has to compare where a path leads, not how it is spelled.
  for (const auto& inside : {dir / "corpus", dir / "corpus" / "", dir / "corpus" / "kid_01", dir / "corpus" / "new" / "deeper",
                             dir / "alias" / "staging", dir / "corpus-2" / ".." / "corpus" / "s"}) {
    const auto refused = check_staging_root(inside, dir / "corpus");
    ASSERT_FALSE(refused) << inside;
    EXPECT_NE(refused.error().find(" lies inside the corpus "), std::string::npos) << refused.error();
  }
  // Here the corpus itself is named through the symlink, with a closing slash, and a root beside
  // it still passes.
  EXPECT_TRUE(check_staging_root(dir / "staging", dir / "alias" / ""));
}

TEST(SeederLinkOrCopy, LinksOnceAndReusesOnlyTheSameBytes) {
  test_support::TempDir dir;
  write(dir / "corpus" / "kid_01" / "a.jpg", "photo A");
  write(dir / "corpus" / "kid_01" / "b.jpg", "photo B");
  const auto staged = dir / "staging" / "kid_01" / "a.jpg";

  ASSERT_TRUE(link_or_copy(dir / "corpus" / "kid_01" / "a.jpg", staged));
  EXPECT_EQ(inode(staged), inode(dir / "corpus" / "kid_01" / "a.jpg"));  // a hard link, parents made
  // Again: the staged file is the corpus file itself.
  EXPECT_TRUE(link_or_copy(dir / "corpus" / "kid_01" / "a.jpg", staged));

  // A separate file with the same bytes is reused as it is.
  write(dir / "staging" / "kid_01" / "c.jpg", "photo B");
  // An unchanged inode afterwards shows that the file was neither replaced nor turned into a link
  // to b.jpg.
  const auto before = inode(dir / "staging" / "kid_01" / "c.jpg");
  EXPECT_TRUE(link_or_copy(dir / "corpus" / "kid_01" / "b.jpg", dir / "staging" / "kid_01" / "c.jpg"));
  EXPECT_EQ(inode(dir / "staging" / "kid_01" / "c.jpg"), before);

  // Other bytes under the staged name stop the seed and stay untouched.
  for (const std::string stale : {"photo C", "photo B plus", ""}) {
    // `photo C` has the length of `photo B`, and `photo B plus` begins with all its bytes, so
    // neither the size nor a common start is enough to accept a file. Were d.jpg ever linked to
    // b.jpg, the next round's write would change the corpus photo through the shared inode.
    write(dir / "staging" / "kid_01" / "d.jpg", stale);
    const auto refused = link_or_copy(dir / "corpus" / "kid_01" / "b.jpg", dir / "staging" / "kid_01" / "d.jpg");
    ASSERT_FALSE(refused) << stale;
    EXPECT_EQ(refused.error(), "staged file " + (dir / "staging" / "kid_01" / "d.jpg").string() + " differs from corpus file " +
                                   (dir / "corpus" / "kid_01" / "b.jpg").string() +
                                   "; remove it or pick another --staging-root");
    EXPECT_EQ(read(dir / "staging" / "kid_01" / "d.jpg"), stale);
  }
}

TEST(SeederLinkOrCopy, ReportsWhatItCannotDo) {
  test_support::TempDir dir;
  // A regular file in the place of a folder makes creating anything beneath it fail.
  write(dir / "blocker", "a file where a folder should be");
  write(dir / "a.jpg", "photo");
  const auto parent = link_or_copy(dir / "a.jpg", dir / "blocker" / "kid_01" / "a.jpg");
  ASSERT_FALSE(parent);
  // Only the start is compared, because the system's own reason follows the colon.
  EXPECT_EQ(parent.error().rfind("create parent " + (dir / "blocker" / "kid_01").string() + ": ", 0), 0u) << parent.error();
  const auto missing = link_or_copy(dir / "absent.jpg", dir / "staging" / "a.jpg");
  ASSERT_FALSE(missing);
  // A missing source is reported as the failed hard link, with both paths and the system's text.
  EXPECT_EQ(missing.error(), "hard-link " + (dir / "absent.jpg").string() + " -> " + (dir / "staging" / "a.jpg").string() +
                                 ": No such file or directory");
}

TEST(SeederLinkOrCopy, CopiesAcrossVolumes) {
  // /dev/shm is a volume of its own on Linux; skip where the temp folder is it too.
  test_support::TempDir dir;
  struct stat tmp {}, shm {};
  // A hard link cannot cross volumes, so only two different device numbers bring the copy into
  // play.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.path().c_str(), &tmp) != 0 || tmp.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second volume";
  // A writable array, because mkdtemp puts the chosen name over the X characters.
  char pattern[] = "/dev/shm/lf-seed-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const fs::path other = pattern;
  write(dir / "a.jpg", "photo A");
  const auto result = link_or_copy(dir / "a.jpg", other / "kid_01" / "a.jpg");
  // Everything needed from the second volume is read before the folder is removed, and the removal
  // comes before the assertions: a failing ASSERT returns at once and would leave the folder in
  // /dev/shm.
  const std::string copied = read(other / "kid_01" / "a.jpg");
  const auto copied_inode = inode(other / "kid_01" / "a.jpg");
  fs::remove_all(other);
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(copied, "photo A");
  EXPECT_NE(copied_inode, inode(dir / "a.jpg"));
}

TEST(SeederPhotoId, IsTheDigestOfThePathText) {
  EXPECT_EQ(tools::engagement_seeder::sha256_of_path(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // `abc` is the standard SHA-256 example. The expected text fixes the form as well: lower-case
  // hex of the path's text, with no file of that name needed.
  EXPECT_EQ(tools::engagement_seeder::sha256_of_path("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Bytes that are not UTF-8 are hashed as U+FFFD.
  EXPECT_EQ(tools::engagement_seeder::sha256_of_path(fs::path("a\xFF")),
            tools::engagement_seeder::sha256_of_path(fs::path("a\xEF\xBF\xBD")));
}

}  // namespace
