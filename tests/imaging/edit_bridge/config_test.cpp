/*
 * Checks the command that writes edit-bridge-config.json and the one that answers with the default
 * outbox and inbox. The fixture keeps its data below a temporary folder; app sets the API base,
 * and sync builds the JSON arguments and returns the answer as text, "resolved" or "rejected"
 * followed by JSON. The tests then read the file back. An existing file matters as well, because
 * its photographerId and telemetry endpoint are carried over when the call and the API base supply
 * none.
 */
#include "imaging/edit_bridge/config.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "lib/dispatch_probe.hpp"
#include "logging/log_capture.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::config {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line ends as they are, for the comparison by bytes. A file that cannot be
// opened reads as empty text.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a replacement that contains the searched text
  // is not replaced again. The searched text must not be empty: it would be found at every place
  // and the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

class BridgeConfig : public testing::Test {
 protected:
  fs::path data() const { return dir_.path() / "data"; }
  fs::path file() const { return data() / "edit-bridge-config.json"; }
  fs::path outbox() const { return data() / "edit-bridge" / "outbox"; }
  fs::path inbox() const { return data() / "edit-bridge" / "inbox"; }

  lib::AppHandle app(const std::string& api_base = "") const {
    lib::AppConfig config;
    config.service_api_base_url = api_base;
    return test_support::app_at(data(), config);
  }
  // An empty root text selects the fixture's own folder. The paths go into the JSON unescaped, so
  // they must not hold quotes or backslashes, and rest needs at least one member, or the comma
  // before it would make the JSON invalid.
  std::string sync(const lib::AppHandle& handle, const std::string& rest, const std::string& outbox_text = "",
                   const std::string& inbox_text = "") const {
    const std::string args = R"({"outboxRoot":")" + (outbox_text.empty() ? outbox().string() : outbox_text) +
                             R"(","inboxRoot":")" + (inbox_text.empty() ? inbox().string() : inbox_text) + "\"," +
                             rest + "}";
    return test_support::describe(test_support::call_command(handle, "sync_edit_bridge_config", args));
  }

  // The parent of the data folder, which lets tests put folders outside the allowed roots.
  test_support::TempDir dir_;
};

struct ConfigCase {
  std::string name;
  std::string old_file;  // "" for none
  // Blanks around it are trimmed and one closing slash is dropped, so a base ending in two slashes
  // keeps one and the endpoint has a double slash before "api". When empty, an endpoint from the
  // old file stays.
  std::string api_base;
  // A missing or null photographerId keeps the old one, while an empty string counts as a value
  // and replaces it.
  std::string args;  // the members after the two roots
  std::string expected;  // the file, with {OUT} and {IN} for the canonical roots
};

const std::vector<ConfigCase> k_config_cases = {
    {"EmptyList", "", "", R"("engagements":[])",
     "{\n  \"engagements\": {},\n  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"version\": 1\n}"},
    {"LastNameWinsInIdOrder", "", "http://svc/",
     R"("engagements":[{"id":"b","name":"y"},["a","x"],{"id":"a","name":"z","extra":1}],"photographerId":"ph-9")",
     "{\n  \"engagements\": {\n    \"a\": {\n      \"name\": \"z\"\n    },\n    \"b\": {\n      \"name\": \"y\"\n"
     "    }\n  },\n  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"photographerId\": \"ph-9\",\n"
     "  \"telemetry\": {\n    \"endpoint\": \"http://svc/api/telemetry/ingest\"\n  },\n  \"version\": 1\n}"},
    {"OldValuesKeptOthersDropped",
     R"({"photographerId":"ph-1","telemetry":{"endpoint":"http://old/api/telemetry/ingest"},"extra":true})", "",
     R"("engagements":[],"photographerId":null)",
     "{\n  \"engagements\": {},\n  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"photographerId\": "
     "\"ph-1\",\n  \"telemetry\": {\n    \"endpoint\": \"http://old/api/telemetry/ingest\"\n  },\n  \"version\": 1\n}"},
    {"OldValuesNotStrings", R"({"photographerId":5,"telemetry":{"endpoint":7}})", "", R"("engagements":[])",
     "{\n  \"engagements\": {},\n  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"version\": 1\n}"},
    {"OldNotJson", R"({"photographerId":"ph-1")", "", R"("engagements":[])",
     "{\n  \"engagements\": {},\n  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"version\": 1\n}"},
    {"EmptyArgumentReplacesOld", R"({"photographerId":"ph-1"})", "  http://svc//  ",
     R"("engagements":[],"photographerId":"")",
     "{\n  \"engagements\": {},\n  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"photographerId\": "
     "\"\",\n  \"telemetry\": {\n    \"endpoint\": \"http://svc//api/telemetry/ingest\"\n  },\n  \"version\": 1\n}"},
    {"OnlyRequiredEscapes", "", "", R"("engagements":[{"id":"e","name":"Caf\u00e9 \"4B\"\u0001\/"}])",
     "{\n  \"engagements\": {\n    \"e\": {\n      \"name\": \"Caf\xC3\xA9 \\\"4B\\\"\\u0001/\"\n    }\n  },\n"
     "  \"inboxPath\": \"{IN}\",\n  \"outboxPath\": \"{OUT}\",\n  \"version\": 1\n}"},
};

class BridgeConfigBytes : public BridgeConfig, public testing::WithParamInterface<ConfigCase> {};

TEST_P(BridgeConfigBytes, WritesTheWholeFile) {
  if (!GetParam().old_file.empty()) {
    // Nothing has made the data folder yet, and opening a stream does not create folders.
    fs::create_directories(data());
    std::ofstream(file(), std::ios::binary) << GetParam().old_file;
  }
  ASSERT_EQ(sync(app(GetParam().api_base), GetParam().args), "resolved null");
  // canonical throws for a path that does not exist, so this has to come after the sync, which
  // creates both roots.
  const auto expected = replaced(replaced(GetParam().expected, "{OUT}", fs::canonical(outbox()).string()), "{IN}",
                                 fs::canonical(inbox()).string());
  EXPECT_EQ(read(file()), expected);
  EXPECT_FALSE(fs::exists(data() / "edit-bridge-config.json.tmp"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BridgeConfigBytes, testing::ValuesIn(k_config_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(BridgeConfig, LogsTheCountOfEngagementsGiven) {
  lf_test::LogCapture capture;
  // Three items with only two different ids: the log gives the number of items passed in, not the
  // number of entries in the file.
  ASSERT_EQ(sync(app(), R"("engagements":[["a","x"],["b","y"],["a","z"]])"), "resolved null");
  capture.stop();
  const std::string wanted = "[imaging::edit_bridge][INFO] edit-bridge-config.json written (3 engagements) to " +
                             file().string();
  bool logged = false;
  // Only the end of the line is matched, so whatever the logger puts in front of the message does
  // not matter.
  for (const auto& line : capture.file_lines()) logged |= line.ends_with(wanted);
  EXPECT_TRUE(logged);
}

TEST_F(BridgeConfig, RootsResolveToCanonicalPathsInsideAllowedRoots) {
  const auto handle = app();
  fs::create_directories(outbox() / "real");
  fs::create_directory_symlink(outbox() / "real", data() / "via-link");
  // The file must hold the folder that the link leads to, not the path as it was given.
  ASSERT_EQ(sync(handle, R"("engagements":[])", (data() / "via-link").string()), "resolved null");
  EXPECT_NE(read(file()).find("\"outboxPath\": \"" + fs::canonical(outbox() / "real").string() + "\""),
            std::string::npos);

  // Kept to show that the refused calls below leave the file as it was.
  const auto before = read(file());
  fs::create_directories(dir_.path() / "outside");
  // By its text this path is inside the data folder. Only resolving the link shows that it leads
  // out, so a comparison of path prefixes alone would let it through.
  fs::create_directory_symlink(dir_.path() / "outside", data() / "escape");
  EXPECT_EQ(sync(handle, R"("engagements":[])", (data() / "escape").string()),
            R"(rejected {"code":"path_not_allowed","message":"Path is not under an allowed root"})");
  EXPECT_EQ(sync(handle, R"("engagements":[])", "", "relative/inbox"),
            R"(rejected {"code":"path_not_allowed","message":"Path must be absolute"})");
  EXPECT_EQ(read(file()), before);
}

TEST_F(BridgeConfig, EngagementItemsNeedAnIdAndAName) {
  const auto handle = app();
  // These rejections carry a plain JSON string, unlike the path errors with their code and
  // message; the wording is left open here.
  EXPECT_TRUE(sync(handle, R"("engagements":[{"id":"a"}])").starts_with("rejected \""));
  EXPECT_TRUE(sync(handle, R"("engagements":[["a"]])").starts_with("rejected \""));
  EXPECT_TRUE(sync(handle, R"("engagements":[{"id":"a","name":3}])").starts_with("rejected \""));
  // No file existed before, so a refused list must not create one.
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(BridgeConfig, DefaultRootsAreCreatedAndAnswered) {
  const auto handle = app();
  // The answer holds the paths as joined from the data folder, without resolving links.
  const std::string expected = R"(resolved {"outboxRoot":")" + outbox().string() + R"(","inboxRoot":")" +
                               inbox().string() + "\"}";
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "get_default_edit_bridge_roots", "{}")),
            expected);
  EXPECT_TRUE(fs::is_directory(outbox()));
  EXPECT_TRUE(fs::is_directory(inbox()));
  // The second call finds the folders already there and must answer the same.
  EXPECT_EQ(test_support::describe(test_support::call_command(handle, "get_default_edit_bridge_roots", "{}")),
            expected);
}

TEST(TelemetryEndpoint, FollowsTheApiBase) {
  // An empty or blank base gives no endpoint at all, rather than one made of the bare path.
  EXPECT_EQ(telemetry_endpoint(""), std::nullopt);
  EXPECT_EQ(telemetry_endpoint(" \t "), std::nullopt);
  EXPECT_EQ(telemetry_endpoint("https://api.example/"), "https://api.example/api/telemetry/ingest");
  EXPECT_EQ(telemetry_endpoint("https://api.example/v2"), "https://api.example/v2/api/telemetry/ingest");
}

}  // namespace
}  // namespace imaging::edit_bridge::config
