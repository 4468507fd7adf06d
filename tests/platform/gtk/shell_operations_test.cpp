/*
 * Runs the shell operations that the page can call and checks the answer of each one. call()
 * builds the operations over a fake host, sends a single call through run_shell_operation() and
 * turns the answer into text starting with "resolved" or "rejected". The fake host supplies fixed
 * facts and records the side effects, so a test can check both what was answered and what was
 * done. A table covers the single calls; separate tests follow for behaviour that needs the host
 * prepared or inspected.
 */
#include "platform/gtk/shell_operations.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/dispatch_probe.hpp"

namespace {

using platform::gtk::ShellOperationHost;

// The window and program as the operations see them, recording what they
// were asked to do.
class FakeHost final : public ShellOperationHost {
 public:
  const app::AppIdentity& identity() const override { return identity_; }
  // Returns a reference to the member, so a test can change links between two calls on the same
  // host.
  const std::vector<std::string>& start_links() const override { return links; }
  bool window_is_focused() const override { return true; }
  Size window_inner_size() const override { return {640, 480}; }
  // One fixed URL fails, to reach the error path; it isn't added to opened.
  base::Result<void, std::string> open_url(const std::string& url) override {
    if (url == "https://broken.example/") return base::fail(std::string("no handler"));
    opened.push_back(url);
    return {};
  }
  // Records the status instead of ending the process, which would take the test program with it.
  void exit(int status) override { exit_status = status; }
  // A refused restart returns before the counter moves, so restarts counts successes alone.
  base::Result<void, std::string> restart() override {
    if (!restartable) return base::fail(std::string("No such file or directory (os error 2)"));
    ++restarts;
    return {};
  }

  std::vector<std::string> links;
  std::vector<std::string> opened;
  // Empty means that exit() was never called, which differs from a call with status 0.
  std::optional<int> exit_status;
  bool restartable = true;
  int restarts = 0;

 private:
  app::AppIdentity identity_{"Lumenfold Photographer", "1.2.3", "com.lumenfold.photographer", "", ""};
};

// Calls "shell:<operation>" as the shell does once the call is admitted.
std::string call(FakeHost& host, const std::string& operation, const std::string& args) {
  const lib::AppHandle app;
  const auto operations = platform::gtk::shell_operations(host);
  test_support::AnswerProbe probe;
  platform::gtk::run_shell_operation(
      app, operations, lib::make_call("shell:" + operation, nlohmann::ordered_json::parse(args), probe.resolver()));
  // Checked before wait(): the answer has to be there as soon as run_shell_operation() returns.
  EXPECT_TRUE(probe.answered()) << operation;
  return test_support::describe(probe.wait());
}

struct OperationCase {
  std::string name;  // the test id
  std::string operation;
  std::string args;
  std::string expected;
  // With nullopt the case also demands that the program was not asked to exit, as for a refused
  // code.
  std::optional<int> exit_status;  // what the program was asked to exit with
};

// Builds the whole rejection text for a bad exit code, so the cases below state just the reason.
std::string refused_code(const std::string& reason) {
  return "rejected \"invalid args `code` for command `shell:process|exit`: " + reason + "\"";
}

// An absent or null code means status 0. The accepted range is 0 to 255 with both ends included:
// 255 passes, while 256 and -1 are refused, and 1.5 is refused rather than rounded. Arguments may
// be null for an operation that needs none, as "AppVersion" shows. An operation without an
// implementation is still answered, with a rejection, so that the caller isn't left waiting.
const std::vector<OperationCase> k_operation_cases = {
    {"ExitWithoutCode", "process|exit", "{}", "resolved null", 0},
    {"ExitWithNullCode", "process|exit", R"({"code":null})", "resolved null", 0},
    {"ExitWithCode", "process|exit", R"({"code":3})", "resolved null", 3},
    {"ExitWithLargestCode", "process|exit", R"({"code":255})", "resolved null", 255},
    {"ExitCodeIsText", "process|exit", R"({"code":"1"})", refused_code("type must be number, but is string"),
     std::nullopt},
    {"ExitCodeIsBoolean", "process|exit", R"({"code":true})", refused_code("type must be number, but is boolean"),
     std::nullopt},
    {"ExitCodeTooLarge", "process|exit", R"({"code":256})",
     refused_code("number 256 is not an exit status from 0 to 255"), std::nullopt},
    {"ExitCodeNegative", "process|exit", R"({"code":-1})",
     refused_code("number -1 is not an exit status from 0 to 255"), std::nullopt},
    {"ExitCodeFraction", "process|exit", R"({"code":1.5})",
     refused_code("number 1.5 is not an exit status from 0 to 255"), std::nullopt},
    {"AppName", "app|name", "{}", R"(resolved "Lumenfold Photographer")", std::nullopt},
    {"AppVersion", "app|version", "null", R"(resolved "1.2.3")", std::nullopt},
    {"AppIdentifier", "app|identifier", "{}", R"(resolved "com.lumenfold.photographer")", std::nullopt},
    {"WindowFocus", "window|is_focused", "{}", "resolved true", std::nullopt},
    {"WindowSize", "window|inner_size", "{}", R"(resolved {"width":640,"height":480})", std::nullopt},
    {"Listen", "event|listen", R"({"event":"shell://focus"})", "resolved null", std::nullopt},
    {"StartedWithoutLinks", "deep-link|get_current", "{}", "resolved null", std::nullopt},
    {"OpenUrl", "opener|open_url", R"({"url":"https://lumenfold.example/"})", "resolved null", std::nullopt},
    {"OpenUrlFails", "opener|open_url", R"({"url":"https://broken.example/"})",
     R"(rejected "cannot open the URL: no handler")", std::nullopt},
    {"OpenUrlWithoutUrl", "opener|open_url", "{}",
     "rejected \"invalid args `url` for command `shell:opener|open_url`: command shell:opener|open_url missing "
     "required key url\"",
     std::nullopt},
    {"GrantedButNotImplemented", "window|title", "{}",
     R"(rejected "shell operation window|title is not available on this platform")", std::nullopt},
};

class ShellOperation : public testing::TestWithParam<OperationCase> {};

TEST_P(ShellOperation, AnswersAsExpected) {
  FakeHost host;
  EXPECT_EQ(call(host, GetParam().operation, GetParam().args), GetParam().expected);
  // Compared in every case, so an unrelated operation that asked the program to exit would fail
  // here too.
  EXPECT_EQ(host.exit_status, GetParam().exit_status);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellOperation, testing::ValuesIn(k_operation_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ShellOperation, OpensOnlyTheUrlItWasGiven) {
  FakeHost host;
  ASSERT_EQ(call(host, "opener|open_url", R"({"url":"mailto:studio@lumenfold.example"})"), "resolved null");
  // Comparing the whole list shows that the URL arrived unchanged, and once.
  EXPECT_EQ(host.opened, std::vector<std::string>{"mailto:studio@lumenfold.example"});
}

TEST(ShellOperation, StartLinksAndAnAnswerThatCannotBeWritten) {
  FakeHost host;
  host.links = {"lumenfold://auth/verify?token=t"};
  EXPECT_EQ(call(host, "deep-link|get_current", "{}"), R"(resolved ["lumenfold://auth/verify?token=t"])");
  // A link from the command line need not be UTF-8; the call is still answered.
  host.links = {"lumenfold://\xff"};
  EXPECT_EQ(call(host, "deep-link|get_current", "{}"),
            R"(rejected "shell operation deep-link|get_current failed: [json.exception.type_error.316] invalid UTF-8 )"
            R"(byte at index 12: 0xFF")");
}

TEST(ShellOperation, RestartsOnlyAProgramThatCanBeStarted) {
  FakeHost host;
  EXPECT_EQ(call(host, "process|restart", "{}"), "resolved null");
  EXPECT_EQ(host.restarts, 1);
  host.restartable = false;
  EXPECT_EQ(call(host, "process|restart", "{}"),
            R"x(rejected "failed to restart the app: No such file or directory (os error 2)")x");
  // Still 1 from the first call: the failed attempt added nothing.
  EXPECT_EQ(host.restarts, 1);
}

}  // namespace
