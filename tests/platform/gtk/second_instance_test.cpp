/*
 * Checks what the running instance does with input from outside its window: the arguments of a
 * second launch, the deep links among them, and dropped paths. A fake window records the requests
 * made to it, and a log capture holds the lines written meanwhile, so both the order of the steps
 * and the exact log text can be compared. The drop test uses real folders and a matcher that
 * starts with no directories.
 */
#include "platform/gtk/second_instance.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "logging/log_capture.hpp"
#include "platform/gtk/asset_scope.hpp"
#include "support/temp_dir.hpp"

namespace {

// Stands in for the main window and keeps the requests in the order they arrive. A failing show()
// is recorded before it returns its error, so the list shows attempts, not successes.
class FakeWindow final : public platform::gtk::RaisableWindow {
 public:
  std::vector<std::string> requests;
  bool fail_show = false;
  base::Result<void, std::string> unminimize() override { return record("unminimize"); }
  base::Result<void, std::string> show() override {
    requests.emplace_back("show");
    if (fail_show) return base::fail(std::string("no display"));
    return {};
  }
  base::Result<void, std::string> set_focus() override { return record("focus"); }

 private:
  base::Result<void, std::string> record(std::string what) {
    requests.push_back(std::move(what));
    return {};
  }
};

std::vector<std::string> messages(const lf_test::LogCapture& log) {
  // Each line starts with the 22-character time stamp.
  std::vector<std::string> out;
  // substr() throws if a line is shorter than the stamp, so a malformed log line fails the test.
  for (const auto& line : log.file_lines()) out.push_back(line.substr(22));
  return out;
}

TEST(OnSecondInstance, LogsTheCutLinkAndRaisesTheWindowInOrder) {
  struct Case {
    std::vector<std::string> args;
    std::string logged;
  };
  // The first link after the program path is logged, cut at the first '?' or '#', whichever comes
  // earlier; this keeps "token=secret" out of the log. A later link isn't mentioned, a scheme in
  // capitals doesn't count, and the first argument is skipped even if it looks like a link.
  const std::vector<Case> cases = {
      {{"/app"}, "[single_instance][INFO] second launch handed to the running instance (no deep link)"},
      {{"/app", "--flag", "lumenfold://auth/verify?token=secret#x", "lumenfold://oauth/signed-out"},
       "[single_instance][INFO] second launch handed to the running instance (deep link: lumenfold://auth/verify)"},
      {{"/app", "lumenfold-qa://oauth/callback#frag?q"},
       "[single_instance][INFO] second launch handed to the running instance (deep link: "
       "lumenfold-qa://oauth/callback)"},
      {{"/app", "Lumenfold://auth/verify"},
       "[single_instance][INFO] second launch handed to the running instance (no deep link)"},
      {{"lumenfold://not-the-program-path"},
       "[single_instance][INFO] second launch handed to the running instance (no deep link)"},
  };
  for (const auto& c : cases) {
    auto window = std::make_shared<FakeWindow>();
    {
      lf_test::LogCapture log;
      platform::gtk::on_second_instance(c.args, [&](std::string_view label) {
        // Any other label gets null, so the requests checked below also prove that "main" was
        // asked for.
        return label == "main" ? window : nullptr;
      });
      log.stop();
      EXPECT_EQ(messages(log), std::vector<std::string>{c.logged});
    }
    EXPECT_EQ(window->requests, (std::vector<std::string>{"unminimize", "show", "focus"}));
  }
}

TEST(OnSecondInstance, WarnsWhenTheWindowIsMissingOrARequestFails) {
  {
    // The inner block ends this capture before the second one starts.
    lf_test::LogCapture log;
    platform::gtk::on_second_instance(std::vector<std::string>{"/app"}, [](std::string_view) { return nullptr; });
    log.stop();
    EXPECT_EQ(messages(log).back(), "[single_instance][WARN] main window not found; cannot focus it");
  }
  auto window = std::make_shared<FakeWindow>();
  window->fail_show = true;
  lf_test::LogCapture log;
  platform::gtk::on_second_instance(std::vector<std::string>{"/app"}, [&](std::string_view) { return window; });
  log.stop();
  EXPECT_EQ(messages(log).back(), "[single_instance][WARN] failed to show main window: no display");
  // The focus request still follows the failed show(): one failure doesn't end the sequence.
  EXPECT_EQ(window->requests, (std::vector<std::string>{"unminimize", "show", "focus"}));
}

// Unlike the logged form, these links keep their query and fragment. The first argument is skipped
// as the program path, and "lumenfold-qa" is dropped because a scheme must match whole, not as a
// prefix.
TEST(DeepLinksIn, KeepsWholeLinksOfTheConfiguredSchemes) {
  const std::vector<std::string> args = {"lumenfold://program-path", "lumenfold://a?b=1", "lumenfold-qa://c", "x",
                                         "lumenfold://d#e"};
  const std::vector<std::string> schemes = {"lumenfold"};
  EXPECT_EQ(platform::gtk::deep_links_in(args, schemes), (std::vector<std::string>{"lumenfold://a?b=1", "lumenfold://d#e"}));
}

TEST(RegisterDroppedPaths, RegistersTheFirstPathOnly) {
  test_support::TempDir tmp;
  for (const auto* name : {"one", "two", "three"}) std::filesystem::create_directories(tmp / name);
  std::ofstream(tmp / "one" / "a.jpg") << "x";
  std::ofstream(tmp / "two" / "b.jpg") << "x";
  lib::PickedRoots picked;
  platform::gtk::AssetScopeMatcher scope(std::nullopt, std::nullopt);
  const std::vector<std::filesystem::path> drop = {tmp / "one", tmp / "two", tmp / "three"};
  platform::gtk::register_dropped_paths(picked, scope, drop);
  // An empty drop must be accepted and leave the earlier registration in place.
  platform::gtk::register_dropped_paths(picked, scope, {});
  // Roots are stored in canonical form, so the expected path is resolved the same way in case the
  // temporary directory lies behind a symbolic link.
  EXPECT_EQ(picked.snapshot(), std::vector<std::filesystem::path>{std::filesystem::canonical(tmp / "one")});
  EXPECT_TRUE(scope.allows(tmp / "one" / "a.jpg"));
  EXPECT_FALSE(scope.allows(tmp / "two" / "b.jpg"));
}

}  // namespace
