// The pick dialogs through the scripted desktop: requests, cancel, file URLs,
// paths that are not UTF-8, two dialogs at once, and what a pick allows.
#include "commands/pick_files.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "commands/open_folder.hpp"
#include "platform/opener.hpp"
#include "runtime/executor.hpp"
#include "logging/log_capture.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"
#include "tools/scripted_desktop.hpp"

namespace {

namespace fs = std::filesystem;
namespace picks = commands::pick_files;

// Runs the task to its end and turns success and failure alike into JSON text, so a test compares
// one string whichever way the call went.
std::string answer_of(runtime::Task<lib::CommandResult> call) {
  const auto result = runtime::block_on(std::move(call));
  return result ? result.value().dump() : result.error().json_text();
}

class PickDialogs : public testing::Test {
 protected:
  // The desktop answers `script`; its printed lines are kept.
  lib::AppHandle app_with(const std::string& script) {
    auto app = test_support::app_at(data);
    // The callback keeps a pointer to the fixture and appends to lines under the same mutex that
    // printed() takes, so requests may be recorded from another thread.
    desktop = std::make_shared<harness::ScriptedDesktop>(harness::ScriptedDesktop::parse_answers(script).value(),
                                                         [this](std::string_view line) {
                                                           const std::lock_guard lock(mutex);
                                                           lines.emplace_back(line);
                                                         });
    (void)app.manage<platform::FileDialogs>(desktop);
    (void)app.manage<platform::Opener>(desktop);
    return app;
  }
  // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
  std::vector<std::string> printed() {
    const std::lock_guard lock(mutex);
    return lines;
  }

  test_support::TempDir dir;
  // The two folders are siblings: data is an allowed root from the start, while outside becomes
  // one just through a pick.
  fs::path data = dir / "data";
  fs::path outside = dir / "outside";
  std::shared_ptr<harness::ScriptedDesktop> desktop;
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(PickDialogs, FilesOfferOneFilterPerExtensionAndReturnLocalPathsInOrder) {
  fs::create_directories(outside);
  // The script holds one JSON answer per line, and null stands for a cancelled dialog. Of the five
  // entries three are local: a plain path, a file URL whose %20 becomes a blank, and one naming
  // localhost. The web address and the file on another host are left out without an error.
  const auto app = app_with(R"(["/a/one.jpg", "file:///b/two%20x.CR3", "file://localhost/c", "https://x/y", "file://other/z"])"
                            "\nnull\n");
  // The filter's label is the extension in upper case by Unicode rules, so "straße" becomes
  // "STRASSE", longer than its source. The extension itself keeps the spelling it was given.
  EXPECT_EQ(answer_of(picks::pick_files(app, "Choose photos", {"jpg", "CR3", "straße"})),
            R"(["/a/one.jpg","/b/two x.CR3","/c"])");
  // A cancel gives null rather than an empty list, so the two can be told apart.
  EXPECT_EQ(answer_of(picks::pick_files(app, "Again", {})), "null");
  EXPECT_EQ(printed(), (std::vector<std::string>{
                           R"({"dialog":{"kind":"openFiles","title":"Choose photos","filters":[{"name":"JPG","extensions":["jpg"]},)"
                           R"({"name":"CR3","extensions":["CR3"]},{"name":"STRASSE","extensions":["straße"]}],"fileName":null}})",
                           R"({"dialog":{"kind":"openFiles","title":"Again","filters":[],"fileName":null}})"}));
}

TEST_F(PickDialogs, APickedFolderBecomesAnAllowedRootForOpenFolder) {
  fs::create_directories(outside / "inner");
  std::ofstream(outside / "inner" / "file.txt") << "x";
  const auto app = app_with("\"" + outside.string() + "\"\n");
  const auto inner = (outside / "inner").string();
  // Asked before the pick to show that the folder is refused at first; the same call succeeds
  // after it.
  EXPECT_EQ(answer_of(commands::open_folder::open_folder(app, inner)),
            R"({"code":"path_not_allowed","message":"Path is not under an allowed root"})");
  EXPECT_EQ(answer_of(picks::pick_folder(app, std::nullopt)), nlohmann::json(outside.string()).dump());
  EXPECT_EQ(answer_of(commands::open_folder::open_folder(app, inner)), "null");
  // The file lies under the picked root and so gets past the root check; what refuses it is the
  // later check for a folder.
  EXPECT_EQ(answer_of(commands::open_folder::open_folder(app, inner + "/file.txt")),
            R"({"code":"path_not_allowed","message":"Path is not a folder"})");
  EXPECT_EQ(printed().back(), R"({"opener":{"openPath":")" + inner + R"("}})");
  // The two refused calls left no line, so they did not reach the opener.
  EXPECT_EQ(printed().size(), 2u) << "one dialog, one opener call";
}

TEST_F(PickDialogs, OpenFolderRefusesWhatTheGuardRefuses) {
  fs::create_directories(data);
  const auto app = app_with("");
  // The rows hit different checks. The last one is the parent of the data folder: lying above an
  // allowed root does not make a path allowed.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"relative", "Path must be absolute"},
      {"//server/share", "Network and device paths are not allowed"},
      {(data / "missing").string(), "Cannot resolve path"},
      {dir.path().string(), "Path is not under an allowed root"},
  };
  for (const auto& [path, message] : refused)
    EXPECT_EQ(answer_of(commands::open_folder::open_folder(app, path)),
              nlohmann::json({{"code", "path_not_allowed"}, {"message", message}}).dump()) << path;
  EXPECT_EQ(answer_of(commands::open_folder::open_folder(app, data.string())), "null");
}

TEST_F(PickDialogs, ANonUtf8PathComesBackWithReplacementCharacters) {
  fs::create_directories(outside);
  // The byte E9 alone is not valid UTF-8, and JSON text has to be, so the script below carries it
  // percent-encoded as %E9.
  const fs::path odd = outside / "caf\xe9";
  fs::create_directories(odd);
  const auto app = app_with("\"file://" + outside.string() + "/caf%E9\"\n");
  // The text sent back has the replacement character in place of the byte, so it no longer names
  // the folder on disk.
  EXPECT_EQ(answer_of(picks::pick_folder(app, "t")), nlohmann::json(outside.string() + "/caf\xef\xbf\xbd").dump());
  const auto roots = app.app_state().picked_roots().snapshot();
  // The stored root is checked apart from the answer because it has to keep the original bytes; a
  // root built from the answer would match nothing.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], fs::canonical(odd)) << "the folder itself is the picked root";
}

TEST_F(PickDialogs, ConfiguredRootsAreStoredCanonicalAndCancelTouchesNothing) {
  fs::create_directories(outside / "real");
  fs::create_directory_symlink(outside / "real", outside / "link");
  fs::create_directories(outside / "bad\nname");
  // Quoting as JSON turns the line break in the folder's name into an escape, so the answer stays
  // on one line of the script.
  const auto line = [](const fs::path& path) { return nlohmann::json(path.string()).dump() + "\n"; };
  // Answers are used up in order, so these four have to follow the order of the pick calls below:
  // cancel, link, bad name, link.
  const auto app = app_with("null\n" + line(outside / "link") + line(outside / "bad\nname") + line(outside / "link"));
  using Kind = commands::configured_roots::ConfiguredRootKind;
  EXPECT_EQ(answer_of(picks::pick_configured_root(app, Kind::Staging, std::nullopt)), "null");
  EXPECT_FALSE(fs::exists(data)) << "a cancelled dialog never touches the disk";
  EXPECT_EQ(answer_of(picks::pick_configured_root(app, Kind::EditorOutbox, "Outbox")),
            nlohmann::json((outside / "real").string()).dump());
  const auto roots_file = lf_test::read_file(data / "trusted-roots.v1");
  // The refusal comes after the dialog has answered, so the checks below make sure that neither
  // the stored roots nor the allowed ones changed: one root remains, from the Outbox pick.
  EXPECT_EQ(answer_of(picks::pick_configured_root(app, Kind::Staging, std::nullopt)),
            R"({"code":"file_system","message":"Folder name is not supported"})");
  EXPECT_EQ(lf_test::read_file(data / "trusted-roots.v1"), roots_file);
  EXPECT_EQ(app.app_state().picked_roots().snapshot().size(), 1u);
  EXPECT_EQ(answer_of(picks::pick_folder(app, std::nullopt)), nlohmann::json((outside / "link").string()).dump())
      << "a plain pick returns the folder as chosen";
}

TEST_F(PickDialogs, ADialogThatNeverAnswersClosesTheChannel) {
  // With an empty script the dialog is asked but has no answer to give. The second call uses an
  // app without any dialog service and has to end in the same error instead of waiting.
  const auto app = app_with("");
  EXPECT_EQ(answer_of(picks::pick_folder(app, "c")),
            R"({"code":"internal","message":"file dialog channel closed: channel closed"})");
  EXPECT_EQ(answer_of(picks::pick_files(test_support::app_at(data), "no facility", {})),
            R"({"code":"internal","message":"file dialog channel closed: channel closed"})");
}

}  // namespace
