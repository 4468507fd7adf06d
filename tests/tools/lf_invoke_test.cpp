// Runs the built harness as the acceptance tests will.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lib/app_handle.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

struct Run {
  std::string out;
  int status = -1;
};

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

Run run_line(const std::string& line) {
  Run run;
  FILE* pipe = ::popen(line.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) run.out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Run lf_invoke(const fs::path& data_dir, const std::string& command, const std::string& args) {
  return run_line(std::string(LF_INVOKE_PATH) + " --data-dir " + quoted(data_dir.string()) + " " + quoted(command) +
                  " " + quoted(args) + " 2>/dev/null");
}

TEST(LfInvoke, PrintsTheResultAndExitsZero) {
  test_support::TempDir dir;
  const auto run = lf_invoke(dir.path(), "cancel_upload", R"({"engagementId":"e1"})");
  EXPECT_EQ(run.out, "null\n");
  EXPECT_EQ(run.status, 0);
}

TEST(LfInvoke, PrintsTheRejectionAndExitsOne) {
  test_support::TempDir dir;
  const auto run = lf_invoke(dir.path(), "cancel_upload", "{}");
  EXPECT_EQ(run.out,
            "\"invalid args `engagementId` for command `cancel_upload`: command cancel_upload missing required key "
            "engagementId\"\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lf_invoke(dir.path(), "no_such_command", "{}").out, "\"Command no_such_command not found\"\n");
}

TEST(LfInvoke, ReportsAnUncleanExitOnceAndLeavesNoMarker) {
  test_support::TempDir dir;
  const std::string version(lib::package_version());
  std::ofstream(dir.path() / "run-marker.json")
      << R"({"appVersion":")" << version << R"(","startedAtSecs":18000000000})";
  auto run = lf_invoke(dir.path(), "take_unclean_exit_report", "{}");
  EXPECT_EQ(run.out, R"({"previousAppVersion":")" + version + "\"}\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(fs::exists(dir.path() / "run-marker.json"));
  EXPECT_EQ(lf_invoke(dir.path(), "take_unclean_exit_report", "{}").out, "null\n");
}

TEST(LfInvoke, DescribesTheContractOfThisBuild) {
  const auto run = run_line(std::string(LF_INVOKE_PATH) + " --describe");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << "one line: " << run.out;
  const auto contract = nlohmann::ordered_json::parse(run.out);
  std::map<std::string, std::string> args;
  std::vector<std::string> names;
  for (const auto& command : contract.at("commands")) {
    names.push_back(command.at("name"));
    args[names.back()] = command.at("args").dump();
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  const std::map<std::string, std::string> expected = {
      {"cancel_upload", R"(["engagementId"])"},  {"edit_bridge_stop_inbox_watcher", "[]"},
      {"get_default_staging_root", "[]"},        {"list_session_photos", R"(["engagementId"])"},
      {"scan_directory", R"(["path"])"},          {"take_unclean_exit_report", "[]"},
  };
  for (const auto& [name, keys] : expected) EXPECT_EQ(args[name], keys) << name;
  EXPECT_EQ(contract.at("errors").size(), 28u);
  EXPECT_EQ(contract.at("events").size(), 10u);
}

TEST(LfInvoke, RefusesABadCommandLine) {
  test_support::TempDir dir;
  EXPECT_EQ(lf_invoke(dir.path(), "cancel_upload", "{not json").status, 2);
}

}  // namespace

TEST(LfInvoke, ListsThePhotosOfAnOldManifestAfterMigratingIt) {
  test_support::TempDir dir;
  const auto manifest = dir.path() / "sessions" / test_support::k_fixture_engagement / "manifest.sqlite";
  fs::create_directories(manifest.parent_path());
  test_support::write_manifest_at_version(manifest, 3);
  const auto run = lf_invoke(dir.path(), "list_session_photos",
                             std::string(R"({"engagementId":")") + test_support::k_fixture_engagement + "\"}");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind(std::string(R"([{"id":")") + test_support::k_fixture_photo + "\"", 0), 0u) << run.out;
  EXPECT_EQ(test_support::query_text(manifest, "PRAGMA user_version"), "14");
}
