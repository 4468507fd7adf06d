#include "logging/log_line.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "logging/target_filter.hpp"

namespace logging {
namespace {

TEST(FormatLogLine, JoinsStampTargetLevelAndMessageWithoutSeparatorOrLineBreak) {
  EXPECT_EQ(format_log_line("[2025-03-07][09:05:00]", "run_marker", Level::Info, "run marker written"),
            "[2025-03-07][09:05:00][run_marker][INFO] run marker written");
  EXPECT_EQ(format_log_line("[2025-03-07][09:05:00]", "ipc::emit", Level::Warn, "line one\nline two"),
            "[2025-03-07][09:05:00][ipc::emit][WARN] line one\nline two");
}

TEST(FormatLogLine, NamesEveryLevelByItsWord) {
  const std::vector<std::pair<Level, std::string>> cases = {
      {Level::Error, "ERROR"}, {Level::Warn, "WARN"},   {Level::Info, "INFO"},
      {Level::Debug, "DEBUG"}, {Level::Trace, "TRACE"},
  };
  for (const auto& [level, word] : cases)
    EXPECT_EQ(format_log_line("S", "t", level, "m"), "S[t][" + word + "] m");
}

TEST(StampNow, HasTheBracketedDateAndTimeShape) {
  const std::string stamp = stamp_now();
  EXPECT_TRUE(std::regex_match(stamp, std::regex(R"(\[\d{4}-\d{2}-\d{2}\]\[\d{2}:\d{2}:\d{2}\])"))) << stamp;
}

TEST(TargetFilter, DropsTheWindowingAndWebViewLibrariesOnly) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"Gtk", false},          {"gtk::window", false}, {"GTK", false},
      {"WebKit", false},       {"WebKitGTK", false},   {"webkit2gtk::view", false},
      {"ab", true},            {"gt", true},           {"", true},
      {"we", true},            {"run_marker", true},   {"ipc::emit", true},
      {"GLib-GIO", true},      {"panic", true},        {"lumenfold_photographer_lib::cache::manifest", true},
      {"gt k", true},
  };
  for (const auto& [target, passes] : cases) EXPECT_EQ(target_passes(target), passes) << target;
}

}  // namespace
}  // namespace logging
