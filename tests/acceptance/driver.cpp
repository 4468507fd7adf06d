// Runs the acceptance cases of one file through the headless harness:
//
//   lf_acceptance [GTEST-FLAGS] LF_INVOKE FILE.cases
//
// A .cases file holds one or more cases. Lines starting with '#' and blank
// lines are skipped; a line that starts with a space or a tab continues the
// JSON of the line above it.
//
//   case ListsTheFilesOfACard          a name: letters, digits and '_'
//   fixture camera-card                optional: a named set-up (fixtures.cpp)
//   service                            optional: the service's stand-in runs
//                                      and the harness calls it ($SERVICE)
//   call scan_directory {"path": "$FIXTURE"}
//   result {"files": [...], "total_count": 5, ...}
//   call scan_directory {}             further calls run in order, in the
//   error "invalid args ..."           same process, each after the last
//                                      was answered
//
// Every call is followed by the answer it must get: `result JSON` for a
// resolved call, `error JSON` for a rejected one (a command error's object or
// the shell's text). Answers compare as JSON values: key order and number
// spelling do not matter, and `$*` inside an expected string matches any run
// of characters. In arguments and expectations `$DATA` stands for the case's
// data folder (fresh and empty but for its fixture), `$FIXTURE` for the
// folder the fixture made and `$VERSION` for this build's version. Each case
// runs as one `lf_invoke --script` process; it also fails when the harness's
// exit status does not match the answers (1 when a call is rejected, else 0).
// Events are printed by the harness but not compared.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "acceptance/cases_file.hpp"
#include "acceptance/fixtures.hpp"
#include "lib/app_handle.hpp"
#include "support/session_windows_stand_in.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_run.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::shell_quoted;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct HarnessRun {
  std::vector<std::string> lines;
  std::string err;
  int status = -1;
};

HarnessRun run_harness(const std::string& harness, const fs::path& data_dir, const std::string& settings,
                       const fs::path& script, const fs::path& err_file) {
  const std::string command = shell_quoted(harness) + " --data-dir " + shell_quoted(data_dir.string()) + settings + " --script " +
                              shell_quoted(script.string()) + " 2>" + shell_quoted(err_file.string());
  HarnessRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::string out;
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = read_all(err_file);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

class CaseTest : public testing::Test {
 public:
  CaseTest(std::string harness, acceptance::AcceptanceCase c) : harness_(std::move(harness)), case_(std::move(c)) {}

  void TestBody() override {
    test_support::TempDir data_holder;
    test_support::TempDir scratch;
    // The harness answers with canonical paths; $DATA must match them.
    const auto data_dir = fs::canonical(data_holder.path());
    std::map<std::string, std::string> values = {{"$DATA", data_dir.string()},
                                                  {"$VERSION", std::string(lib::package_version())}};
    // The service's stand-in lives as long as the case; the harness calls it
    // in place of the build's service.
    std::optional<test_support::SessionWindowsStandIn> service;
    std::string settings;
    if (case_.service) {
      service.emplace();
      values["$SERVICE"] = service->base_url();
      settings = " --set " + shell_quoted("service.api_base_url=" + service->base_url());
    }
    if (!case_.fixture.empty()) {
      const auto built = acceptance::build_fixture(case_.fixture, data_dir, scratch.path());
      ASSERT_TRUE(built) << built.error();
      if (built.value()) values["$FIXTURE"] = fs::canonical(*built.value()).string();
    }

    std::string script;
    bool expect_rejection = false;
    std::vector<std::string> expected;
    for (const auto& call : case_.calls) {
      const auto args = acceptance::substitute(call.args_json, values);
      const auto answer = acceptance::substitute(call.expected_json, values);
      ASSERT_EQ(args.find("$FIXTURE"), std::string::npos) << "fixture `" << case_.fixture << "` makes no folder";
      // Each call waits for the one before: a case is a sequence.
      script += call.command + " " + args + "\nwait\n";
      expected.push_back(answer);
      expect_rejection = expect_rejection || call.rejected;
    }
    std::ofstream(scratch / "script.txt") << script;

    const auto run = run_harness(harness_, data_dir, settings, scratch / "script.txt", scratch / "stderr.txt");
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "lf_invoke exited " << run.status << "\n" << run.err;

    std::map<std::size_t, std::pair<bool, std::string>> answers;  // call -> (rejected, JSON)
    for (const auto& line : run.lines) {
      const auto json = nlohmann::json::parse(line, nullptr, false);
      ASSERT_TRUE(json.is_object()) << "not a JSON object on standard output: " << line;
      if (!json.contains("call")) continue;  // an event
      const bool rejected = json.contains("error");
      answers[json["call"].get<std::size_t>()] = {rejected, json[rejected ? "error" : "result"].dump()};
    }
    for (std::size_t i = 0; i < case_.calls.size(); ++i) {
      const auto& call = case_.calls[i];
      SCOPED_TRACE("line " + std::to_string(call.line) + ": " + call.command);
      const auto it = answers.find(i);
      ASSERT_NE(it, answers.end()) << "no answer\n" << run.err;
      const auto& [rejected, json] = it->second;
      EXPECT_EQ(rejected, call.rejected) << (rejected ? "rejected with " : "resolved with ") << json;
      EXPECT_TRUE(acceptance::matches(expected[i], json)) << "expected: " << expected[i] << "\n     got: " << json;
    }
    EXPECT_EQ(run.status, expect_rejection ? 1 : 0) << run.err;
  }

 private:
  std::string harness_;
  acceptance::AcceptanceCase case_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fputs("usage: lf_acceptance [GTEST-FLAGS] LF_INVOKE FILE.cases\n", stderr);
    return 2;
  }
  const std::string harness = argv[1];
  const fs::path file = argv[2];
  if (!fs::is_regular_file(file)) {
    std::fprintf(stderr, "lf_acceptance: cannot read %s\n", file.c_str());
    return 2;
  }
  const auto cases = acceptance::parse_cases(read_all(file));
  if (!cases) {
    std::fprintf(stderr, "lf_acceptance: %s: %s\n", file.c_str(), cases.error().c_str());
    return 2;
  }
  const std::string suite = file.stem().string();
  for (const auto& c : cases.value()) {
    testing::RegisterTest(suite.c_str(), c.name.c_str(), nullptr, nullptr, file.c_str(), static_cast<int>(c.line),
                          [harness, c]() -> testing::Test* { return new CaseTest(harness, c); });
  }
  return RUN_ALL_TESTS();
}
