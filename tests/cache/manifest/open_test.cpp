/*
 * Tests how a manifest file is opened: verified once and then by a fast path, migrated to version
 * 14, or refused as corrupt or busy. Two process-wide registries take part: one remembers which
 * files passed verification, the other counts open holders per path, and a corrupt file is moved
 * aside only if nobody else holds it. Since holders can also be other processes or connections the
 * registry does not count, several tests fork or open SQLite directly. Failed opens are checked
 * for leaving no verified entry and no stray count behind.
 */
#include "cache/manifest/manifest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/open_registry.hpp"
#include "cache/manifest/schema.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

using errors::ManifestErrorKind;
using cache::manifest::Manifest;
namespace open_registry = cache::manifest::open_registry;
using test_support::query_text;
using test_support::TempDir;

// Directory iteration has no defined order, so the names are sorted to make whole listings
// comparable.
std::vector<std::string> entry_names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads a byte from `fd`; the other side writes it when it is ready.
void wait_for(int fd) {
  char byte;
  ASSERT_EQ(::read(fd, &byte, 1), 1);
}

TEST(ManifestOpen, SecondOpenTakesFastPathAndReplacedFileIsVerifiedAgain) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  // The manifest is a temporary and is gone after this statement; the lookup below shows that the
  // verified entry outlives it.
  ASSERT_TRUE(Manifest::open(path));
  ASSERT_TRUE(open_registry::verified_manifests().lookup(path).has_value());

  // The fast path does not migrate: an old version behind a verified entry
  // of the same file is caught by its version check and verified fully.
  test_support::execute_sql(path, "PRAGMA user_version = 13; ALTER TABLE engagement_state ADD COLUMN "
                                   "finalize_previous_state TEXT;");
  ASSERT_TRUE(Manifest::open(path));
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "14");

  // Another file put in its place (a re-seed by another process) is a new
  // inode: verified again, so its old schema gets migrated.
  const auto other = dir / "other.sqlite";
  test_support::write_manifest_at_version(other, 5);
  // The rename puts a version 5 file at the path that still has a verified entry. Trusting the
  // path alone would skip the migration.
  std::filesystem::rename(other, path);
  auto reopened = Manifest::open(path);
  ASSERT_TRUE(reopened) << reopened.error().message();
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "14");
}

// One way of spoiling a file. The name becomes the test's suffix, so it must be made of letters,
// digits or underscores.
struct CorruptCase {
  std::string name;
  void (*write)(const std::filesystem::path&);
};
class CorruptManifest : public testing::TestWithParam<CorruptCase> {};
TEST_P(CorruptManifest, IsQuarantinedAndNextOpenCreatesAnEmptyManifest) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  GetParam().write(path);
  const std::string original = test_support::read_file(path);

  // The open that finds the damage fails even though it clears the path. The caller thus learns
  // that the data is gone, and does not silently get an empty manifest; only the next open creates
  // one.
  auto opened = Manifest::open(path);
  ASSERT_FALSE(opened);
  ASSERT_EQ(opened.error().kind(), ManifestErrorKind::Corrupt) << opened.error().message();
  const auto* corrupt = opened.error().as<errors::ManifestError::Corrupt>();
  EXPECT_EQ(corrupt->path, path);
  // The suffix is eight digits, a T, nine digits and a Z, for example
  // manifest.sqlite.corrupt-20240501T101530123Z.
  EXPECT_TRUE(std::regex_match(corrupt->quarantined.filename().string(),
                               std::regex(R"(manifest\.sqlite\.corrupt-\d{8}T\d{9}Z)")))
      << corrupt->quarantined;
  EXPECT_EQ(opened.error().message(), "Manifest database at " + path.string() + " is corrupt and was quarantined to " +
                                          corrupt->quarantined.string() + "; re-seed this engagement to recover");
  // A verified entry left here would vouch for a file that failed, and a leftover count would make
  // later opens believe somebody still holds the path.
  EXPECT_FALSE(open_registry::verified_manifests().lookup(path).has_value());
  EXPECT_EQ(open_registry::open_manifests().count(path), 0u);
  EXPECT_FALSE(std::filesystem::exists(path));
  // The moved file need not equal the original byte for byte; the size floor of one half catches
  // one that was emptied or cut short.
  EXPECT_TRUE(test_support::read_file(corrupt->quarantined).size() >= original.size() / 2);

  auto fresh = Manifest::open(path);
  ASSERT_TRUE(fresh) << fresh.error().message();
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "14");
  EXPECT_EQ(query_text(path, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(query_text(path, "SELECT count(*) FROM photos"), "0");
}
INSTANTIATE_TEST_SUITE_P(Kinds, CorruptManifest,
                         testing::Values(CorruptCase{"NotADatabase", test_support::write_not_a_database},
                                         CorruptCase{"DamagedPage", test_support::write_damaged_manifest}),
                         [](const auto& info) { return info.param.name; });

// Background work that nobody watches leaves a corrupt file where it is, so
// that the next open of a command still meets it and moves it aside.
TEST(ManifestOpen, ACorruptFileCanBeLeftInPlace) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_damaged_manifest(path);
  const std::string original = test_support::read_file(path);
  // Comparing the full listing also catches side files left by the attempt, not only a moved
  // database.
  const auto before = entry_names(dir.path());

  auto left = Manifest::open(path, cache::manifest::OnCorrupt::LeaveInPlace);
  ASSERT_FALSE(left);
  ASSERT_EQ(left.error().kind(), ManifestErrorKind::Sqlite) << left.error().message();
  // The kind is a plain SQLite error because nothing was quarantined, but the primary code still
  // lets a caller recognise corruption.
  EXPECT_EQ(left.error().sqlite_source()->primary_code(), SQLITE_CORRUPT);
  EXPECT_EQ(left.error().message(),
            "SQLite error: manifest at " + path.string() + " failed its integrity check; left in place");
  EXPECT_EQ(entry_names(dir.path()), before);
  EXPECT_EQ(test_support::read_file(path), original);
  EXPECT_FALSE(open_registry::verified_manifests().lookup(path).has_value());
  EXPECT_EQ(open_registry::open_manifests().count(path), 0u);

  // Without the second argument the same file is quarantined, so the earlier attempt did not hide
  // the damage from later opens.
  auto moved = Manifest::open(path);
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().kind(), ManifestErrorKind::Corrupt) << moved.error().message();
}

TEST(ManifestOpen, QuarantineMovesWalAndShmWithTheFile) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_not_a_database(path);
  // SQLite finds these files by name. Left behind, an old WAL would sit beside a new database at
  // the same path; after the move they must carry the new name to stay with their own.
  std::ofstream(dir / "manifest.sqlite-wal") << "wal bytes";
  std::ofstream(dir / "manifest.sqlite-shm") << "shm bytes";
  // Called directly, with no manifest open. The outer result reports failure; the optional inside
  // holds the new path if the file was moved.
  auto moved = open_registry::open_manifests().quarantine_if_sole_holder(path);
  ASSERT_TRUE(moved) << moved.error().message();
  ASSERT_TRUE(moved->has_value());
  const std::string destination = (*moved)->filename();
  EXPECT_EQ(entry_names(dir.path()),
            (std::vector<std::string>{destination, destination + "-shm", destination + "-wal"}));
  EXPECT_EQ(test_support::read_file(dir / (destination + "-wal")), "wal bytes");
}

TEST(ManifestOpen, CorruptFileHeldByAnotherConnectionOfThisProcessStaysInPlace) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_not_a_database(path);
  // A second counted holder, as another thread's open would be.
  auto other_holder = open_registry::open_manifests().acquire(path);
  // This attempt adds its own count to the one above, making two holders, so it is not the sole
  // one and may not move the file.
  auto opened = Manifest::open(path);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "Manifest database at " + path.string() +
                                          " reported corruption while another connection has it open; left in "
                                          "place until that connection closes");
  EXPECT_EQ(entry_names(dir.path()), std::vector<std::string>{"manifest.sqlite"});
  EXPECT_FALSE(open_registry::verified_manifests().lookup(path).has_value());
  EXPECT_EQ(open_registry::open_manifests().count(path), 1u);  // the failed attempt gave its count back
}

TEST(ManifestOpen, CorruptFileHeldByAnotherProcessIsNotMoved) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_damaged_manifest(path);
  // In WAL mode a reader does not block a writer, so the other process has to be noticed even
  // where an ordinary write could go ahead.
  test_support::execute_sql(path, "PRAGMA journal_mode = WAL;");
  // The first pipe tells the parent that the child holds its read, the second tells the child to
  // let go. No timing is involved.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  // The child opens its own connection after the fork, because SQLite connections must not be
  // carried across one.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process (a corpus tool) in the middle of reading the file.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // BEGIN alone takes no lock; the SELECT starts the read, and the open transaction keeps it
    // until COMMIT.
    sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr);
    char byte = 1;
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    // The child then leaves through _exit, so it does not run on into the rest of the test, where
    // its copy of the TempDir would be destroyed as well.
    sqlite3_close(db);
    ::_exit(0);
  }
  wait_for(ready[0]);
  auto held = Manifest::open(path);
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().kind(), ManifestErrorKind::CorruptInUse) << held.error().message();
  EXPECT_TRUE(std::filesystem::exists(path));

  char byte = 1;
  ASSERT_EQ(::write(release[1], &byte, 1), 1);
  int status = 0;
  // Waiting for the child's end guarantees that its connection is closed before the next open;
  // otherwise the retry could still find the file in use.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  auto released = Manifest::open(path);
  ASSERT_FALSE(released);
  EXPECT_EQ(released.error().kind(), ManifestErrorKind::Corrupt) << released.error().message();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ManifestOpen, UnregisteredConnectionOfThisProcessKeepsItsLocks) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_damaged_manifest(path);  // rollback journal: a reader blocks an exclusive writer
  // A connection of this process that the open registry does not count,
  // reached through another spelling of the path.
  sqlite3* reader = nullptr;
  // The "." makes the path text differ from the one passed to Manifest::open, though both name the
  // same file.
  ASSERT_EQ(sqlite3_open((dir.path() / "." / "manifest.sqlite").c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK);

  auto opened = Manifest::open(path);
  ASSERT_FALSE(opened);
  // POSIX record locks belong to the process: closing any descriptor of a file drops all the locks
  // the process has on it. Probing the file with a plain open and close would thus silently strip
  // the reader of its lock, which the child checks next.
  EXPECT_EQ(opened.error().kind(), ManifestErrorKind::CorruptInUse) << opened.error().message();
  EXPECT_TRUE(std::filesystem::exists(path));

  // The reader's shared lock must still stand where other processes see it.
  // (The child asks the kernel directly: SQLite state copied by fork would
  // make a connection there believe the file busy either way.)
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Record locks are not inherited by fork, so to the child the parent's lock is that of another
    // process and shows up as a conflict.
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    // SQLite's lock bytes start at 0x40000000 with the pending byte; the reserved byte follows,
    // and the 510 shared bytes begin at offset 2.
    probe.l_start = 0x40000002;  // SQLite's shared-lock range
    probe.l_len = 510;
    // F_GETLK overwrites l_type with that of the blocking lock, or with F_UNLCK if there is none.
    // F_RDLCK means that the reader's shared lock is still in place.
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type == F_RDLCK;
    ::_exit(locked ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader lost its lock";
  sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(reader);
}

TEST(ManifestOpen, BusyIntegrityCheckFailsWithoutTouchingTheFile) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  // The file is intact and already at version 14, so the lock is the only thing that can make the
  // open fail.
  test_support::write_manifest_at_version(path, 14);  // rollback journal: a writer blocks readers
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string before = test_support::read_file(path);
  // The 5-second busy wait is part of the behaviour under test.
  auto opened = Manifest::open(path);
  // The writer is closed before the first ASSERT, so that a failed check does not leave its
  // connection open.
  sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_close(writer);
  ASSERT_FALSE(opened);
  // Being locked out says nothing about the content. The error stays an ordinary SQLite one, and
  // the file is neither moved nor recorded as verified.
  EXPECT_EQ(opened.error().message(), "SQLite error: database is locked");
  EXPECT_TRUE(test_support::read_file(path) == before);
  EXPECT_FALSE(open_registry::verified_manifests().lookup(path).has_value());
  EXPECT_EQ(open_registry::open_manifests().count(path), 0u);
}

TEST(ManifestOpen, TwoProcessesMigratingOneFileTogetherBothSucceed) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  test_support::write_manifest_at_version(path, 0);
  // A starting signal: both children block on this pipe until the parent has forked them and
  // writes two bytes, one for each. That makes their migrations likely to overlap.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte;
      (void)!::read(go[0], &byte, 1);
      auto manifest = Manifest::open(path);
      // A gtest failure in the child would not reach the parent, so the exit status carries the
      // verdict and stderr the reason.
      if (!manifest) std::fprintf(stderr, "child open failed: %s\n", manifest.error().message().c_str());
      ::_exit(manifest ? 0 : 1);
    }
    children.push_back(child);
  }
  const char start[2] = {1, 1};
  ASSERT_EQ(::write(go[1], start, 2), 2);
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "14");
  // The full column count shows that the racing migrations left the complete table, not one
  // stopped halfway.
  EXPECT_EQ(query_text(path, "SELECT count(*) FROM pragma_table_info('photos')"), "30");
  EXPECT_EQ(query_text(path, "SELECT state FROM engagement_state"), "");  // no row at version 0 fixtures
}

TEST(ManifestOpen, ThreadsOpeningOneNewFileTogetherAllSucceed) {
  TempDir dir;
  const auto path = dir / "manifest.sqlite";
  std::vector<std::thread> threads;
  std::atomic<int> opened{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      auto manifest = Manifest::open(path);
      // All eight insert the same id. That counts as success for each, since inserting an existing
      // row keeps it. The manifest closes when the lambda returns.
      if (manifest && cache::manifest::engagement_state::insert_engagement_state(*manifest, "eng-1")) ++opened;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(opened.load(), 8);
  // Read after the joins, when every thread has dropped its manifest, so each acquired count must
  // have been given back.
  EXPECT_EQ(open_registry::open_manifests().count(path), 0u);
  EXPECT_EQ(query_text(path, "PRAGMA user_version"), "14");
}

TEST(OpenRegistry, CountsAreGivenBackAndSaturateNothingBelowZero) {
  // A registry of its own, apart from the process-wide one. The path need not exist, as only its
  // text is counted.
  open_registry::OpenManifests registry;
  const std::filesystem::path path = "/nowhere/manifest.sqlite";
  {
    auto first = registry.acquire(path);
    auto second = registry.acquire("/nowhere/./manifest.sqlite");  // another spelling is another path
    EXPECT_EQ(registry.count(path), 1u);
    auto third = registry.acquire(path);
    EXPECT_EQ(registry.count(path), 2u);
    // Moving hands the count over without adding one, so it stays at 2. At the end of the block
    // the moved-from object must give back nothing: moved takes 2 to 1 and first takes 1 to 0.
    auto moved = std::move(third);
    EXPECT_EQ(registry.count(path), 2u);
  }
  EXPECT_EQ(registry.count(path), 0u);
}

}  // namespace
