// Runs the built harness as the acceptance tests will.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/app_handle.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_run.hpp"
#include "support/work_budget.hpp"

namespace {

namespace fs = std::filesystem;

using Run = test_support::ShellRun;

using test_support::shell_quoted;

Run run_line(const std::string& line) { return test_support::run_shell(line); }

// The line goes through a shell, so the folder, the command and the JSON are quoted to arrive as
// single arguments. Standard error is dropped, which leaves `out` with the harness's JSON lines
// alone.
Run lf_invoke(const fs::path& data_dir, const std::string& command, const std::string& args) {
  return run_line(std::string(LF_INVOKE_PATH) + " --data-dir " + shell_quoted(data_dir.string()) + " " + shell_quoted(command) +
                  " " + shell_quoted(args) + " 2>/dev/null");
}

TEST(LfInvoke, PrintsTheResultAndExitsZero) {
  test_support::TempDir dir;
  const auto run = lf_invoke(dir.path(), "cancel_upload", R"({"engagementId":"e1"})");
  // Nothing was ever stored for `e1` in this fresh folder, yet the call resolves. A single call
  // prints its bare answer, without the call number and command name that a script adds.
  EXPECT_EQ(run.out, "null\n");
  EXPECT_EQ(run.status, 0);
}

TEST(LfInvoke, PrintsTheRejectionAndExitsOne) {
  test_support::TempDir dir;
  const auto run = lf_invoke(dir.path(), "cancel_upload", "{}");
  // A rejection is printed as a JSON string, hence the outer quotes in the expected text.
  EXPECT_EQ(run.out,
            "\"invalid args `engagementId` for command `cancel_upload`: command cancel_upload missing required key "
            "engagementId\"\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lf_invoke(dir.path(), "no_such_command", "{}").out, "\"Command no_such_command not found\"\n");
}

TEST(LfInvoke, ReportsAnUncleanExitOnceAndLeavesNoMarker) {
  test_support::TempDir dir;
  const std::string version(lib::package_version());
  // Plays a run that ended without removing its marker. The stream is a temporary, so the file is
  // complete and closed before the harness starts.
  std::ofstream(dir.path() / "run-marker.json")
      << R"({"appVersion":")" << version << R"(","startedAtSecs":18000000000})";
  auto run = lf_invoke(dir.path(), "take_unclean_exit_report", "{}");
  EXPECT_EQ(run.out, R"({"previousAppVersion":")" + version + "\"}\n");
  EXPECT_EQ(run.status, 0);
  // The harness removes its run marker at the end, as a clean exit does.
  EXPECT_FALSE(fs::exists(dir.path() / "run-marker.json"));
  // A second process on the same folder finds no marker left by the first, so it has nothing to
  // report.
  EXPECT_EQ(lf_invoke(dir.path(), "take_unclean_exit_report", "{}").out, "null\n");
}

// Runs `script` from a file (or from standard input with `from_stdin`);
// standard error is kept apart in `err`.
struct ScriptRun : Run {
  // The base holds the exit status and standard output; this is filled from the file that standard
  // error was redirected to.
  std::string err;
};

// `options` is put into the shell line unquoted, so that one string can carry several words, such
// as `--set harness.unread=1`. A caller must quote any value that needs it.
ScriptRun lf_invoke_script(const fs::path& data_dir, const std::string& script, const std::string& options = "",
                           bool from_stdin = false) {
  // A folder apart from the data folder, so the script and the log do not mix with the
  // application's files. It is gone once this function returns, which is why the log is read into
  // `err` before that.
  test_support::TempDir files;
  std::ofstream(files / "script.txt") << script;
  const auto script_path = shell_quoted((files / "script.txt").string());
  const auto err_path = files / "stderr.txt";
  ScriptRun run;
  // Assigns only the base part of the result and leaves `err` to be filled below.
  static_cast<Run&>(run) =
      run_line(std::string(LF_INVOKE_PATH) + " --data-dir " + shell_quoted(data_dir.string()) + " " + options +
               (from_stdin ? " --script - < " + script_path : " --script " + script_path) + " 2>" +
               shell_quoted(err_path.string()));
  run.err = test_support::read_file(err_path);
  return run;
}

TEST(LfInvoke, RunsAScriptInOneProcessWithTaggedAnswers) {
  test_support::TempDir dir;
  const std::string version(lib::package_version());
  // A marker of this version left behind: the start-up logs a warning, which
  // must not reach standard output.
  std::ofstream(dir.path() / "run-marker.json")
      << R"({"appVersion":")" << version << R"(","startedAtSecs":18000000000})";
  // Comments, blank lines and `wait` lines get no call number, so the four commands are calls 0 to
  // 3. Call 2 asks for the report again and gets null, because call 0 has already taken it.
  const std::string script =
      "# a comment, then a blank line\n"
      "\n"
      "take_unclean_exit_report {}\n"
      "wait\n"
      "cancel_upload {\"engagementId\":\"e1\"}\n"
      "take_unclean_exit_report {}\n"
      "wait\n"
      "cancel_upload {}\n";
  const auto run = lf_invoke_script(dir.path(), script);
  EXPECT_EQ(run.out,
            "{\"call\":0,\"command\":\"take_unclean_exit_report\",\"result\":{\"previousAppVersion\":\"" + version +
                "\"}}\n"
                "{\"call\":1,\"command\":\"cancel_upload\",\"result\":null}\n"
                "{\"call\":2,\"command\":\"take_unclean_exit_report\",\"result\":null}\n"
                "{\"call\":3,\"command\":\"cancel_upload\",\"error\":\"invalid args `engagementId` for command "
                "`cancel_upload`: command cancel_upload missing required key engagementId\"}\n");
  // One rejected call is enough for status 1, although the three before it resolved.
  EXPECT_EQ(run.status, 1);
  // Shows that the warning was really logged, so its absence from the exact output above means
  // something.
  EXPECT_NE(run.err.find("run_marker"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "run-marker.json"));

  // The same script from standard input, now without the report.
  const auto again = lf_invoke_script(dir.path(), script, "", true);
  // Only the first answer differs from the first run: that run removed the marker, so there is no
  // unclean exit to tell of.
  EXPECT_EQ(again.out.substr(0, again.out.find('\n')),
            R"({"call":0,"command":"take_unclean_exit_report","result":null})");
  EXPECT_EQ(again.status, 1);
}

TEST(LfInvoke, ExitsZeroWhenEveryCallOfAScriptResolves) {
  test_support::TempDir dir;
  // A test setting no area reads yet is stored and changes nothing.
  const auto run = lf_invoke_script(dir.path(), "get_default_staging_root {}\nedit_bridge_stop_inbox_watcher {}",
                                    "--set harness.unread=1");
  EXPECT_EQ(run.status, 0) << run.err;
  // The last script line has no newline at its end and must still run as call 1.
  EXPECT_NE(run.out.find(R"({"call":1,"command":"edit_bridge_stop_inbox_watcher","result":null})"), std::string::npos)
      << run.out;
  EXPECT_TRUE(fs::is_directory(dir.path() / "staging"));
}

TEST(LfInvoke, RefusesABadScriptLineBeforeRunningAnything) {
  test_support::TempDir dir;
  const auto run = lf_invoke_script(dir.path(), "cancel_upload {\"engagementId\":\"e1\"}\nwait-event nope");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  // The text is compared in full, which holds because logging starts only after the script has
  // been accepted.
  EXPECT_EQ(run.err, "lf_invoke: line 2: unknown event `nope`\n");
  // The start-up never ran, so no marker was written.
  EXPECT_FALSE(fs::exists(dir.path() / "run-marker.json"));
  // A script that cannot be read ends with the same status as one that cannot be parsed.
  EXPECT_EQ(run_line(std::string(LF_INVOKE_PATH) + " --script /no/such/script 2>/dev/null").status, 2);
}

TEST(LfInvoke, AWaitThatRunsOutOfTimeFailsTheScript) {
  test_support::TempDir dir;
  // The time-out bounds the harness's start-up as well: long enough for a
  // busy machine's start, still short for a wait that never ends.
  const auto budget = test_support::work_budget(0, std::chrono::seconds(0), std::chrono::seconds(1));
  // The same figure goes into the option and into the expected message, so the two agree whatever
  // budget the machine gets.
  const auto seconds = std::to_string(budget.count());
  const auto run = lf_invoke_script(dir.path(), "cancel_upload {\"engagementId\":\"e1\"}\nwait-event cull-finished",
                                    "--timeout " + seconds);
  EXPECT_EQ(run.status, 3) << run.err;
  // The answer given before the wait is still printed; the time-out does not discard it.
  EXPECT_EQ(run.out, "{\"call\":0,\"command\":\"cancel_upload\",\"result\":null}\n");
  // The script names no count, and the message shows the default of 1. Nothing in this script
  // starts a cull, so the event cannot arrive.
  EXPECT_NE(run.err.find("lf_invoke: line 2: `wait-event cull-finished 1` timed out after " + seconds +
                         " s with 0 seen\n"),
            std::string::npos)
      << run.err;
  // A time-out does not skip the end of the run: the harness still waits for background work and
  // then removes the marker.
  EXPECT_FALSE(fs::exists(dir.path() / "run-marker.json"));
}

TEST(LfInvoke, DescribesTheContractOfThisBuild) {
  // Needs no data folder, because describing the contract starts nothing.
  const auto run = run_line(std::string(LF_INVOKE_PATH) + " --describe");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
  const auto contract = nlohmann::ordered_json::parse(run.out);
  std::map<std::string, std::string> args;
  std::vector<std::string> names;
  for (const auto& command : contract.at("commands")) {
    names.push_back(command.at("name"));
    // Dumped to compact text, so that a key list can be compared as one string, order included.
    args[names.back()] = command.at("args").dump();
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The names are sorted, so a duplicate would stand next to its twin and looking at neighbours
  // finds it.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  const std::map<std::string, std::string> expected = {
      {"cancel_upload", R"(["engagementId"])"},  {"edit_bridge_stop_inbox_watcher", "[]"},
      {"get_default_staging_root", "[]"},        {"list_session_photos", R"(["engagementId"])"},
      {"scan_directory", R"(["path"])"},          {"take_unclean_exit_report", "[]"},
  };
  // Checks these commands only; others in the contract do not fail the test. A missing command
  // gives an empty string here and shows up as a mismatch under its name.
  for (const auto& [name, keys] : expected) EXPECT_EQ(args[name], keys) << name;
  // These totals are exact, so adding or removing an error code or an event means changing them
  // here.
  EXPECT_EQ(contract.at("errors").size(), 28u);
  EXPECT_EQ(contract.at("events").size(), 10u);
}

TEST(LfInvoke, RefusesABadCommandLine) {
  test_support::TempDir dir;
  // Arguments that are not JSON count as a bad command line, status 2, and not as a rejected call,
  // status 1.
  EXPECT_EQ(lf_invoke(dir.path(), "cancel_upload", "{not json").status, 2);
}

}  // namespace

TEST(LfInvoke, ListsThePhotosOfAnOldManifestAfterMigratingIt) {
  test_support::TempDir dir;
  const auto manifest = dir.path() / "sessions" / test_support::k_fixture_engagement / "manifest.sqlite";
  // The database has to be in place under the engagement's folder before the harness starts, as an
  // older installation would have left it.
  fs::create_directories(manifest.parent_path());
  test_support::write_manifest_at_version(manifest, 3);
  const auto run = lf_invoke(dir.path(), "list_session_photos",
                             std::string(R"({"engagementId":")") + test_support::k_fixture_engagement + "\"}");
  EXPECT_EQ(run.status, 0);
  // Compares only the start of the list, the id of the first photo, and leaves the other fields
  // open.
  EXPECT_EQ(run.out.rfind(std::string(R"([{"id":")") + test_support::k_fixture_photo + "\"", 0), 0u) << run.out;
  // Read from the file after the process has ended: the migration from version 3 was saved, not
  // just applied in memory. A new schema version has to be entered here.
  EXPECT_EQ(test_support::query_text(manifest, "PRAGMA user_version"), "14");
}

TEST(LfInvoke, DesktopScriptAnswersDialogsInOrderAndPrintsRequestsAndOpenerCalls) {
  test_support::TempDir dir;
  fs::create_directories(dir / "data" / "shown");
  // Each answer is a JSON string on a line of its own; the comment and the blank line use up no
  // answer. That makes two answers for the three dialogs opened below.
  std::ofstream(dir / "answers") << "# two folders, then nothing\n\"" << (dir / "data").string() << "\"\n\n\""
                                 << (dir / "data").string() << "\"\n";
  // Both dialogs are open at once; each call gets one answer.
  std::ofstream(dir / "calls") << "pick_folder {\"title\": \"A\"}\npick_folder {}\nwait\npick_folder {}\nwait\n"
                               << "open_folder {\"path\": \"" << (dir / "data" / "shown").string() << "\"}\n";
  const auto run = run_line(std::string(LF_INVOKE_PATH) + " --data-dir " + shell_quoted((dir / "data").string()) +
                            " --desktop-script " + shell_quoted((dir / "answers").string()) + " --script " +
                            shell_quoted((dir / "calls").string()) + " 2>/dev/null");
  // The third pick_folder finds no answer left and is rejected, which sets the status, although
  // open_folder resolves after it.
  EXPECT_EQ(run.status, 1) << run.out;
  // Calls that run at the same time may print in any order, so the lines are compared without it.
  // A multiset rather than a set, because the request without a title must appear twice.
  std::multiset<std::string> lines;
  for (std::size_t start = 0, end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1)
    lines.insert(run.out.substr(start, end - start));
  // Dumping the path as JSON gives it the same quotes and escapes as in the harness's output.
  const auto folder = nlohmann::json((dir / "data").string()).dump();
  const std::multiset<std::string> expected = {
      R"({"dialog":{"kind":"openFolder","title":"A","filters":[],"fileName":null}})",
      R"({"dialog":{"kind":"openFolder","title":null,"filters":[],"fileName":null}})",
      R"({"dialog":{"kind":"openFolder","title":null,"filters":[],"fileName":null}})",
      R"({"call":0,"command":"pick_folder","result":)" + folder + "}",
      R"({"call":1,"command":"pick_folder","result":)" + folder + "}",
      R"({"call":2,"command":"pick_folder","error":{"code":"internal","message":"file dialog channel closed: channel closed"}})",
      R"({"opener":{"openPath":)" + nlohmann::json((dir / "data" / "shown").string()).dump() + "}}",
      R"({"call":3,"command":"open_folder","result":null})",
  };
  EXPECT_EQ(lines, expected) << run.out;
}
