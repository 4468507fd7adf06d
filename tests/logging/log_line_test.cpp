/*
 * Checks the text steps behind a log record without starting the facility: joining stamp, target,
 * level and message into one line, escaping control characters, shaping the current time, and
 * deciding from the target's name whether a record is kept.
 */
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
}

// A deep link or a file name on a card reaches the log as it came: it must
// not be able to start a line of its own or steer the terminal.
TEST(FormatLogLine, EscapesControlCharactersSoARecordStaysOneLine) {
  const std::string forged = "lumenfold://auth/verify?x\n[2025-03-07][09:05:00][panic][ERROR] forged";
  const auto line = format_log_line("[S]", "ipc::emit", Level::Warn, forged);
  EXPECT_EQ(line, "[S][ipc::emit][WARN] lumenfold://auth/verify?x\\n[2025-03-07][09:05:00][panic][ERROR] forged");
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The target is escaped like the message, so it cannot break the line either.
  EXPECT_EQ(format_log_line("[S]", "t\r\x1b", Level::Info, "m"), "[S][t\\r\\x1b][INFO] m");
}

TEST(EscapeControlCharacters, WritesEachKindOfControlAsAnEscape) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain text", "plain text"},
      {"a\nb\rc\td", "a\\nb\\rc\\td"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\slash"},
      {"c1 \xc2\x85 and \xc2\x9b", "c1 \\u0085 and \\u009b"},
      {"not utf-8 \x85\xff", "not utf-8 \\x85\\xff"},
      {"caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x93\xb7", "caf\xc3\xa9 \xe2\x80\xa8 \xf0\x9f\x93\xb7"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(escape_control_characters(text), escaped) << text;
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
  // Letter case is ignored and the start of the name decides: gtk::window and webkit2gtk::view are
  // dropped, while the shorter gt and we, and the near miss gt k, pass.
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
