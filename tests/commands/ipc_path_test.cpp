/*
 * Checks the guard that turns a path text into a canonical path or a refusal. A text must survive
 * the checks on its form, then resolve on disk, and then lie under a root: the data folder, the
 * cache folder or something the user picked. Picking goes through register_picked_path, which
 * stores the root in PickedRoots and also tells an asset scope, replaced here by a recorder. Since
 * the tests compare exact strings, the fixture builds its tree under a canonical base.
 */
#include "commands/ipc_path.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using lib::PickedRoots;
using commands::ipc_path::allowed_roots;
using commands::ipc_path::resolve_ipc_path;
using commands::ipc_path::resolve_under_roots;
using errors::CommandErrorCode;

// The parent folder must exist already, because opening a stream creates none.
void touch(const fs::path& file) { std::ofstream(file) << "x"; }

// A scope that records what it was asked to allow and can be told to fail.
class RecordingScope : public commands::ipc_path::AssetScope {
 public:
  base::Result<void, std::string> allow_directory_tree(const fs::path& dir) override {
    // Recorded before the failure is returned, so a refused request still shows up in `calls`.
    calls.push_back("tree " + dir.string());
    if (fail) return base::fail(std::string("scope refused"));
    return {};
  }
  base::Result<void, std::string> allow_file(const fs::path& file) override {
    calls.push_back("file " + file.string());
    if (fail) return base::fail(std::string("scope refused"));
    return {};
  }
  std::vector<std::string> calls;
  bool fail = false;
};

// base/app-data (with sub/photo.jpg and links), base/cache, base/outside and
// base/app-data-other, under a canonical temporary folder.
class IpcPathGuard : public testing::Test {
 protected:
  // The path members have default initialisers and are set before this body runs, so the tree can
  // be built from them.
  IpcPathGuard() {
    fs::create_directories(data_ / "sub");
    fs::create_directories(cache_);
    fs::create_directories(outside_);
    fs::create_directories(base_ / "app-data-other");
    touch(data_ / "sub" / "photo.jpg");
    // One link leads out of the data folder and the next stays inside it, so the cases can show
    // that the target decides and not the place of the link.
    fs::create_directory_symlink(outside_, data_ / "link-out");
    fs::create_directory_symlink(data_ / "sub", data_ / "link-in");
  }

  // Writes the fixture's folders into a case's text: {data}, {base}.
  std::string expand(std::string text) const {
    // The search restarts at the front after each replacement, so it ends only because the
    // inserted paths do not contain the key themselves.
    for (const auto& [key, value] : {std::pair{std::string("{data}"), data_.string()}, {"{base}", base_.string()}})
      for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
        text.replace(at, key.size(), value);
    return text;
  }

  // Gives the resolved path or the refusal's message as one string, in the form the case table
  // uses.
  std::string outcome(std::string_view text) const {
    auto r = resolve_ipc_path(data_, cache_, picked_, text);
    return r ? "ok " + r.value().string() : r.error().message;
  }

  test_support::TempDir temp_;
  fs::path base_ = fs::canonical(temp_.path());
  fs::path data_ = base_ / "app-data";
  fs::path cache_ = base_ / "cache";
  fs::path outside_ = base_ / "outside";
  PickedRoots picked_;
};

// Both `text` and `expected` pass through expand, so either may use the placeholders.
struct GuardCase {
  std::string name;
  std::string text;
  std::string expected;  // "ok <path>" or the refusal text
};

// The messages also fix the order of the checks. A NUL is refused before the "//" prefix is looked
// at, and a missing path outside the roots says "Cannot resolve path" because resolving comes
// before the comparison with roots. Texts with a NUL give their length, as a literal would
// otherwise stop there: "{data}/sub" is 10 characters, and the NUL, "/" and "x" make 13.
const std::vector<GuardCase> k_guard_cases = {
    {"Empty", "", "Cannot resolve path"},
    {"NulBeforeAnythingElse", std::string("//\0x", 4), "Cannot resolve path"},
    {"NulInsideRoot", std::string("{data}/sub\0/x", 13), "Cannot resolve path"},
    {"TwoSlashes", "//server/share/x", "Network and device paths are not allowed"},
    {"TwoBackslashes", "\\\\server\\share", "Network and device paths are not allowed"},
    {"SlashBackslash", "/\\x", "Network and device paths are not allowed"},
    // Would resolve inside the data folder, but the prefix alone refuses it.
    {"DoubleSlashIntoRoot", "/{data}/sub", "Network and device paths are not allowed"},
    {"Relative", "photos/2024", "Path must be absolute"},
    {"RelativeDot", "./sub", "Path must be absolute"},
    {"SingleBackslash", "\\x", "Path must be absolute"},
    {"Missing", "{data}/missing.jpg", "Cannot resolve path"},
    {"MissingOutsideRoots", "/no/such/place", "Cannot resolve path"},
    {"LoneSlash", "/", "Path is not under an allowed root"},
    {"Outside", "{base}/outside", "Path is not under an allowed root"},
    {"SiblingSharingTextPrefix", "{base}/app-data-other", "Path is not under an allowed root"},
    {"SymlinkOutOfRoot", "{data}/link-out", "Path is not under an allowed root"},
    {"DotDotOutOfRoot", "{data}/../outside", "Path is not under an allowed root"},
    {"RootItself", "{data}", "ok {data}"},
    {"DotsResolved", "{data}/sub/./../sub/photo.jpg", "ok {data}/sub/photo.jpg"},
    {"SymlinkInsideRoot", "{data}/link-in/photo.jpg", "ok {data}/sub/photo.jpg"},
    {"CacheRoot", "{base}/cache", "ok {base}/cache"},
};

class IpcPathGuardCases : public IpcPathGuard, public testing::WithParamInterface<GuardCase> {};

TEST_P(IpcPathGuardCases, GivesExpectedOutcome) {
  EXPECT_EQ(outcome(expand(GetParam().text)), expand(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, IpcPathGuardCases, testing::ValuesIn(k_guard_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(IpcPathGuard, RefusalIsPathNotAllowed) {
  const auto r = resolve_ipc_path(data_, cache_, picked_, "photos/2024");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, CommandErrorCode::PathNotAllowed);
  EXPECT_EQ(r.error().json_text(), R"({"code":"path_not_allowed","message":"Path must be absolute"})");
}

TEST_F(IpcPathGuard, AllowedRootsCanonicaliseAndSkipWhatCannotResolve) {
  fs::create_directory_symlink(data_, base_ / "data-link");
  touch(outside_ / "a.jpg");
  ASSERT_TRUE(picked_.register_path(outside_ / "a.jpg"));
  // The linked data folder appears under its real path, and the cache folder that does not exist
  // is left out without an error. The order is data, cache, then picked.
  EXPECT_EQ(allowed_roots(base_ / "data-link", base_ / "no-cache-yet", picked_),
            (std::vector<fs::path>{data_, outside_ / "a.jpg"}));
  // A folder that is not known at all is skipped in the same way.
  EXPECT_EQ(allowed_roots(std::nullopt, cache_, picked_), (std::vector<fs::path>{cache_, outside_ / "a.jpg"}));
}

TEST_F(IpcPathGuard, RootsAreUsedAsGivenAndComparedByComponents) {
  // A trailing separator on a root still covers what lies below it; a root
  // given in another spelling than the canonical one is not matched.
  EXPECT_TRUE(resolve_under_roots(data_.string() + "/sub", {fs::path(data_.string() + "/")}));
  EXPECT_FALSE(resolve_under_roots(data_.string() + "/sub", {base_ / "cache" / ".." / "app-data"}));
  // An empty root must match nothing; taken as a prefix, it would cover every path.
  EXPECT_FALSE(resolve_under_roots(data_.string() + "/sub", {fs::path()}));
  // The first root does not match, and the search goes on to the second.
  const auto first = resolve_under_roots(data_.string() + "/sub", {outside_, data_});
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value(), data_ / "sub");
}

TEST_F(IpcPathGuard, PickedFolderBecomesARootForItselfAndBelow) {
  RecordingScope scope;
  const auto inside = outside_ / "deep";
  fs::create_directories(inside);
  // Refused before the pick, which shows that the acceptance below comes from registering the
  // folder.
  EXPECT_EQ(outcome(inside.string()), "Path is not under an allowed root");

  // The pick is spelled with a "." but reaches both the stored roots and the scope in canonical
  // form.
  commands::ipc_path::register_picked_path(picked_, scope, base_ / "." / "outside");
  EXPECT_EQ(outcome(outside_.string()), "ok " + outside_.string());
  EXPECT_EQ(outcome(inside.string()), "ok " + inside.string());
  EXPECT_EQ(scope.calls, std::vector<std::string>{"tree " + outside_.string()});
}

TEST_F(IpcPathGuard, PickedFileIsARootForItselfOnly) {
  RecordingScope scope;
  touch(outside_ / "a.jpg");
  touch(outside_ / "b.jpg");
  commands::ipc_path::register_picked_path(picked_, scope, outside_ / "a.jpg");
  EXPECT_EQ(outcome((outside_ / "a.jpg").string()), "ok " + (outside_ / "a.jpg").string());
  // A sibling in the same folder stays refused: picking a file does not open its folder, and the
  // scope is asked for a file and not for a tree.
  EXPECT_EQ(outcome((outside_ / "b.jpg").string()), "Path is not under an allowed root");
  EXPECT_EQ(scope.calls, std::vector<std::string>{"file " + (outside_ / "a.jpg").string()});
}

TEST_F(IpcPathGuard, UnresolvablePickIsSkippedAndScopeFailureKeepsTheRoot) {
  RecordingScope scope;
  // A path that does not resolve is dropped before the scope hears of it.
  commands::ipc_path::register_picked_path(picked_, scope, outside_ / "missing");
  EXPECT_TRUE(picked_.snapshot().empty());
  EXPECT_TRUE(scope.calls.empty());

  // The scope's refusal does not undo the registration, so the folder stays a root.
  scope.fail = true;
  commands::ipc_path::register_picked_path(picked_, scope, outside_);
  EXPECT_EQ(picked_.snapshot(), std::vector<fs::path>{outside_});
  EXPECT_EQ(scope.calls.size(), 1u);
}

TEST_F(IpcPathGuard, PickedRootsKeepOneEntryPerPathAndDropTheOldestPast256) {
  std::vector<fs::path> folders;
  // Runs to 256 inclusive, which makes 257 folders, one more than the list keeps.
  for (int i = 0; i <= 256; ++i) {
    folders.push_back(outside_ / ("f" + std::to_string(i)));
    fs::create_directory(folders.back());
  }
  for (int i = 0; i < 256; ++i) ASSERT_EQ(picked_.register_path(folders[i]), folders[i]);
  // Registering again, even through another spelling, keeps the entry's place.
  EXPECT_EQ(picked_.register_path(folders[0] / ".." / "f0"), folders[0]);
  EXPECT_EQ(picked_.snapshot().size(), 256u);
  // Still at the front: registering again does not renew an entry, unlike persist_root_at, which
  // moves it to the end.
  EXPECT_EQ(picked_.snapshot().front(), folders[0]);
  EXPECT_EQ(outcome(folders[0].string()), "ok " + folders[0].string());

  // The 257th path pushes out f0, the oldest, so the list now runs from f1 to f256.
  ASSERT_EQ(picked_.register_path(folders[256]), folders[256]);
  const auto roots = picked_.snapshot();
  EXPECT_EQ(roots.size(), 256u);
  EXPECT_EQ(roots.front(), folders[1]);
  EXPECT_EQ(roots.back(), folders[256]);
  // f0 still exists on disk, but without its entry it is no longer a root.
  EXPECT_EQ(outcome(folders[0].string()), "Path is not under an allowed root");
  EXPECT_EQ(outcome(folders[256].string()), "ok " + folders[256].string());
}

}  // namespace
