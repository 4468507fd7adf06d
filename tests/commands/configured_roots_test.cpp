/*
 * Checks the stored list of trusted folders: a text file in the data directory, a header line
 * followed by one kind, tab and path per line. The fixture tests plant or write that file, compare
 * its exact text, read it back with load and ask resolve_root_at whether a path lies under a root
 * of the wanted kind. The data directory does not exist when a test starts, so a test that plants
 * something in it creates it first. The last two tests need no fixture: they cover the mapping of
 * failures to command errors and the reading of a kind from JSON.
 */
#include "commands/configured_roots.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "errors/manifest_error.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
namespace fs = std::filesystem;
using commands::configured_roots::ConfiguredRootKind;
using commands::configured_roots::load;
using commands::configured_roots::persist_root_at;
using commands::configured_roots::resolve_root_at;

// Includes the line feed, so expected file text is built by appending entry lines directly.
constexpr std::string_view k_header = "lumenfold trusted-roots v1\n";

// The stream is a temporary that closes at the end of the statement, so the text can be read back
// as soon as this returns. Binary mode and the length carried by the view keep CR LF pairs and NUL
// bytes as given.
void write_file(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The temporary files a write left behind in `dir`.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  // Iterating a missing directory throws, so `dir` must exist by now: the callers ask after a
  // successful persist or after creating it themselves.
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  return names;
}

class ConfiguredRoots : public testing::Test {
 protected:
  // A fresh folder outside the data directory, as a dialog would return it.
  fs::path folder(const std::string& name) {
    const auto path = base_ / "picked" / name;
    // Creates missing parents too, which lets a name hold a slash, as in "Card/Import".
    fs::create_directories(path);
    return path;
  }
  std::string file_text() const { return read_text(data_ / "trusted-roots.v1"); }
  // Folds success and refusal into one string, so a single comparison checks both the outcome and
  // its path or message.
  std::string resolved(ConfiguredRootKind kind, const fs::path& path) const {
    auto r = resolve_root_at(data_, kind, path.string());
    return r ? "ok " + r.value().string() : r.error();
  }

  test_support::TempDir temp_;
  // Persisted and resolved paths come back canonical. Starting from a canonical base keeps the
  // expected strings equal to them even where the system's temporary folder is reached through a
  // link. The three members depend on each other in this order of declaration.
  fs::path base_ = fs::canonical(temp_.path());
  fs::path data_ = base_ / "data" / "com.lumenfold.photographer";  // not created yet
};

TEST_F(ConfiguredRoots, PersistWritesTheExactFileAndReturnsTheCanonicalPath) {
  const auto card = folder("Card Import");
  const auto out = folder("out");
  fs::create_directory_symlink(card, base_ / "card-link");

  // The folder is handed over through the link, yet the returned path and the file must both name
  // its target, so later comparisons do not depend on the link.
  const auto first = persist_root_at(data_, ConfiguredRootKind::Staging, base_ / "card-link");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first.value(), card);
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::EditorOutbox, out));
  EXPECT_EQ(file_text(),
            std::string(k_header) + "staging\t" + card.string() + "\neditorOutbox\t" + out.string() + "\n");
  // A successful write must leave no .tmp file beside the list.
  EXPECT_EQ(temporaries(data_), std::vector<std::string>{});

  const auto roots = load(data_);
  ASSERT_EQ(roots.entries().size(), 2u);
  EXPECT_EQ(roots.of_kind(ConfiguredRootKind::Staging), std::vector<fs::path>{card});
  EXPECT_EQ(roots.of_kind(ConfiguredRootKind::EditorOutbox), std::vector<fs::path>{out});
}

// An entry is identified by kind and path together. After three calls the list is staging a,
// editorInbox a, staging b. The fourth call removes the first staging entry for a and appends it
// again, giving editorInbox a, staging b, staging a; the editorInbox entry for the same folder
// stays where it was.
TEST_F(ConfiguredRoots, PersistingAgainMovesTheEntryToTheEnd) {
  const auto a = folder("a");
  const auto b = folder("b");
  const auto c = folder("c");
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, a));
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::EditorInbox, a));
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, b));
  // Spelled through c, which exists so that the path can be resolved; it must be recognised as the
  // stored a and not added as a fourth entry.
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, c / ".." / "a"));
  EXPECT_EQ(file_text(), std::string(k_header) + "editorInbox\t" + a.string() + "\nstaging\t" + b.string() +
                             "\nstaging\t" + a.string() + "\n");
}

// The limit is sixteen folders for each kind, not for the list as a whole: eighteen entries are
// stored before the last call, and one staging entry makes way for the new one.
TEST_F(ConfiguredRoots, SeventeenthFolderOfAKindDropsItsOldestOnly) {
  const auto inbox = folder("inbox");
  const auto outbox = folder("outbox");
  std::vector<fs::path> staging;
  for (int i = 0; i < 17; ++i) staging.push_back(folder("s" + std::to_string(i)));

  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::EditorInbox, inbox));
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, staging[i]));
    // Placing another kind in the middle of the staging entries shows that dropping the oldest
    // keeps the order across kinds.
    if (i == 7) {
      ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::EditorOutbox, outbox));
    }
  }
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, staging[16]));

  std::string expected(k_header);
  expected += "editorInbox\t" + inbox.string() + "\n";
  // Starts at 1 because s0 was dropped when s16 came in; the outbox line still follows s7.
  for (int i = 1; i < 17; ++i) {
    expected += "staging\t" + staging[i].string() + "\n";
    if (i == 7) expected += "editorOutbox\t" + outbox.string() + "\n";
  }
  EXPECT_EQ(file_text(), expected);
  // s0 still exists on disk, so the refusal comes from its lost entry and not from a path that
  // cannot be resolved.
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, staging[0]), "Path is not under an allowed root");
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, staging[1]), "ok " + staging[1].string());
}

// `name` becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct BadFileCase {
  std::string name;
  std::string text;
};

// One bad line spoils the whole file: KindCase begins with a valid staging entry and still has to
// yield nothing. NulInPath is joined from pieces because a string built from a plain literal would
// end at the NUL.
const std::vector<BadFileCase> k_bad_files = {
    {"Empty", ""},
    {"WrongHeader", "lumenfold trusted-roots v2\nstaging\t/a\n"},
    {"HeaderWithTrailingSpace", "lumenfold trusted-roots v1 \nstaging\t/a\n"},
    {"KindCase", "lumenfold trusted-roots v1\nstaging\t/a\nStaging\t/b\n"},
    {"UnknownKind", "lumenfold trusted-roots v1\noutbox\t/a\n"},
    {"NoTab", "lumenfold trusted-roots v1\nstaging /a\n"},
    {"RelativePath", "lumenfold trusted-roots v1\nstaging\ta/b\n"},
    {"EmptyPath", "lumenfold trusted-roots v1\nstaging\t\n"},
    {"NulInPath", std::string("lumenfold trusted-roots v1\nstaging\t/a") + std::string(1, '\0') + "b\n"},
    {"NotUtf8", "lumenfold trusted-roots v1\nstaging\t/caf\xe9\n"},
};

class ConfiguredRootsBadFile : public ConfiguredRoots, public testing::WithParamInterface<BadFileCase> {};

TEST_P(ConfiguredRootsBadFile, YieldsNoRootsAndIsReplacedByTheNextPersist) {
  fs::create_directories(data_);
  write_file(data_ / "trusted-roots.v1", GetParam().text);
  // An unreadable list is reported as an empty one; load offers the caller no error here.
  EXPECT_TRUE(load(data_).entries().empty());

  const auto inbox = folder("inbox");
  // The new file holds this entry alone. For KindCase that means the valid "/a" line is not
  // salvaged either.
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::EditorInbox, inbox));
  EXPECT_EQ(file_text(), std::string(k_header) + "editorInbox\t" + inbox.string() + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, ConfiguredRootsBadFile, testing::ValuesIn(k_bad_files),
                         [](const auto& info) { return info.param.name; });

TEST_F(ConfiguredRoots, LoadAcceptsCrLfBlankLinesAnUnterminatedLastLineAndDuplicates) {
  // The planted text has four entries and a blank line, which takes up no index. A path runs from
  // the first tab to the line end, so "/x\ty" keeps its own tab. Loading neither merges the
  // repeated "/a b" nor requires the folders to exist; merging happens when a folder is persisted.
  fs::create_directories(data_);
  write_file(data_ / "trusted-roots.v1",
             "lumenfold trusted-roots v1\r\nstaging\t/a b\r\n\r\neditorInbox\t/x\ty\r\nstaging\t/a b\r\n"
             "editorOutbox\t/o");
  const auto roots = load(data_);
  ASSERT_EQ(roots.entries().size(), 4u);
  EXPECT_EQ(roots.of_kind(ConfiguredRootKind::Staging), (std::vector<fs::path>{"/a b", "/a b"}));
  EXPECT_EQ(roots.of_kind(ConfiguredRootKind::EditorInbox), std::vector<fs::path>{"/x\ty"});
  EXPECT_EQ(roots.of_kind(ConfiguredRootKind::EditorOutbox), std::vector<fs::path>{"/o"});
  EXPECT_EQ(roots.entries()[1].kind, ConfiguredRootKind::EditorInbox);
}

// Here the data directory is missing as well as the file, as on a first start.
TEST_F(ConfiguredRoots, MissingFileIsEmpty) { EXPECT_TRUE(load(data_).entries().empty()); }

TEST_F(ConfiguredRoots, PersistRefusals) {
  const auto dir = folder("d");
  write_file(dir / "photo.jpg", "x");
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, dir / "photo.jpg").error(), "Path is not a folder");
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, dir / "missing").error(), "Cannot resolve path");
  // Line feed and carriage return both belong to the line endings load accepts, so a folder name
  // containing either could not be stored as one line and read back unchanged.
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, folder("new\nline")).error(),
            "Folder name is not supported");
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, folder("carriage\rreturn")).error(),
            "Folder name is not supported");
  // Not UTF-8: remembered as shown, it would name another folder.
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, folder("caf\xe9")).error(),
            "Folder path is not valid UTF-8");
  // The folder is judged before anything is written: the refusals above did not even create the
  // data directory.
  EXPECT_FALSE(fs::exists(data_));

  // A data directory that cannot be created.
  write_file(base_ / "data", "not a folder");
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, dir).error(), "Cannot save trusted folders");
}

TEST_F(ConfiguredRoots, FailedRenameRefusesAndRemovesTheTemporaryFile) {
  // A file cannot be renamed over a directory, so the write gets as far as its last step and fails
  // there.
  fs::create_directories(data_ / "trusted-roots.v1" / "occupied");  // a folder in the file's place
  EXPECT_EQ(persist_root_at(data_, ConfiguredRootKind::Staging, folder("d")).error(), "Cannot save trusted folders");
  EXPECT_TRUE(fs::is_directory(data_ / "trusted-roots.v1" / "occupied"));
  // The failure path has to clean up its own temporary file; otherwise each failed attempt could
  // leave one behind.
  EXPECT_EQ(temporaries(data_), std::vector<std::string>{});
}

TEST_F(ConfiguredRoots, WithoutAFileOnlyTheDefaultFolderIsARoot) {
  const auto inside = data_ / "staging" / "2024" / "a.cr3";
  // Nothing has created this folder yet. Resolving creates the kind's default folder first, which
  // is why the path can be resolved and the next check finds a directory.
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, data_ / "staging"), "ok " + (data_ / "staging").string());
  EXPECT_TRUE(fs::is_directory(data_ / "staging"));
  fs::create_directories(inside.parent_path());
  write_file(inside, "x");
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, inside), "ok " + inside.string());
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, folder("elsewhere")), "Path is not under an allowed root");
  // The data directory lies above the default root, not under it, so it is refused.
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, data_), "Path is not under an allowed root");
  EXPECT_EQ(resolved(ConfiguredRootKind::EditorInbox, data_ / "edit-bridge" / "inbox"),
            "ok " + (data_ / "edit-bridge" / "inbox").string());
  // The folder exists by now and is a root for Staging, but each kind has its own default.
  EXPECT_EQ(resolved(ConfiguredRootKind::EditorOutbox, data_ / "staging"), "Path is not under an allowed root");
  EXPECT_EQ(resolve_root_at(data_, ConfiguredRootKind::Staging, "staging/2024").error(), "Path must be absolute");
}

TEST_F(ConfiguredRoots, PersistedFolderCountsForItsKindOnly) {
  const auto card = folder("Card/Import");
  fs::create_directories(card / "DCIM");
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, card));
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, card / "DCIM"), "ok " + (card / "DCIM").string());
  // The same folder that was just accepted for Staging is refused for another kind.
  EXPECT_EQ(resolved(ConfiguredRootKind::EditorInbox, card / "DCIM"), "Path is not under an allowed root");
  EXPECT_EQ(resolved(ConfiguredRootKind::EditorOutbox, card), "Path is not under an allowed root");
}

TEST_F(ConfiguredRoots, DefaultFolderThatCannotBeCreatedIsNoRoot) {
  fs::create_directories(data_);
  // A plain file occupies the default folder's name, so the folder cannot be created. That must
  // cost the default root alone: the persisted card folder still resolves, while the file itself
  // does not become a root.
  write_file(data_ / "staging", "a file where the folder belongs");
  const auto card = folder("card");
  ASSERT_TRUE(persist_root_at(data_, ConfiguredRootKind::Staging, card));
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, card), "ok " + card.string());
  EXPECT_EQ(resolved(ConfiguredRootKind::Staging, data_ / "staging"), "Path is not under an allowed root");
}

TEST(ResolveConfiguredRoot, MapsBothKindsOfFailure) {
  using errors::ManifestError;
  using errors::CommandErrorCode;
  // A failed result in place of the data directory; its failure is reported as a FileSystem error,
  // whatever path was asked for.
  const base::Result<fs::path, ManifestError> unavailable =
      base::fail(ManifestError(ManifestError::AppDataDirUnavailable{"no home"}));
  const auto no_dir =
      commands::configured_roots::resolve_configured_root(unavailable, ConfiguredRootKind::Staging, "/");
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().code, CommandErrorCode::FileSystem);
  EXPECT_EQ(no_dir.error().message, "app data directory unavailable: no home");

  test_support::TempDir temp;
  const base::Result<fs::path, ManifestError> dir = temp.path();
  // With a usable data directory the path itself is judged, and its refusal carries the other
  // code, PathNotAllowed.
  const auto refused = commands::configured_roots::resolve_configured_root(dir, ConfiguredRootKind::Staging, "//x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, CommandErrorCode::PathNotAllowed);
  EXPECT_EQ(refused.error().message, "Network and device paths are not allowed");
}

TEST(ConfiguredRootKindArgument, ReadsTheTextOrASingleKeyObject) {
  using commands::configured_roots::kind_from_json;
  using nlohmann::json;
  EXPECT_EQ(kind_from_json("staging"), ConfiguredRootKind::Staging);
  EXPECT_EQ(kind_from_json("editorOutbox"), ConfiguredRootKind::EditorOutbox);
  EXPECT_EQ(kind_from_json(json::parse(R"({"editorInbox": null})")), ConfiguredRootKind::EditorInbox);
  // Each entry is JSON text, hence the inner quotes. Spelling and case must match exactly, and an
  // object must have exactly one key, a known one. Anything else gives nullopt and not an
  // exception.
  for (const auto* bad : {R"("Staging")", R"("editor_inbox")", R"("")", "1", "null", R"(["staging"])", "{}",
                          R"({"staging": null, "editorInbox": null})", R"({"other": null})"})
    EXPECT_EQ(kind_from_json(json::parse(bad)), std::nullopt) << bad;
}

}  // namespace
