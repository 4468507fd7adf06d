// Log lines from the interface: the arguments read, the line written.
#include "commands/log_event.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "logging/log_capture.hpp"

namespace {

using commands::log_event::LogEventArgs;
using Reader = lib::ArgReader<LogEventArgs>;

// Takes the same path as a call from the interface: JSON, argument reader, then the log, with the
// capture open around the emit alone.
std::vector<std::string> lines_of(const std::string& args_json) {
  auto args = Reader::read(lib::Json::parse(args_json));
  // A refusal is recorded as a failure here; otherwise the empty list returned below would satisfy
  // the test that expects a debug line to be dropped.
  EXPECT_TRUE(args) << args_json << ": " << (args ? "" : args.error());
  if (!args) return {};
  lf_test::LogCapture log;
  commands::log_event::emit_log_event(args.value());
  log.stop();
  std::vector<std::string> lines;
  // Cuts off the date and time, which differ on each run. A date such as [2026-01-01] fills
  // positions 0 to 11, so a search from 12 skips the "][" after it and finds the one after the
  // time; adding 1 lands on the tag's bracket.
  for (const auto& event : log.events()) lines.push_back(event.message.substr(event.message.find("][", 12) + 1));
  return lines;
}

TEST(LogEvent, WritesTheMessageABlankAndTheMetaWithSortedKeys) {
  EXPECT_EQ(lines_of(R"({"level":"info","tag":"ui.ingest","message":"started"})"),
            std::vector<std::string>{"[ui.ingest][INFO] started null"});
  EXPECT_EQ(lines_of(R"({"level":"warn","tag":"t","message":"m","meta":{"b":1,"a":[true]},"extra":1})"),
            std::vector<std::string>{"[t][WARN] m {\"a\":[true],\"b\":1}"});
  // Arguments may also come as an array, read by position.
  EXPECT_EQ(lines_of(R"(["error","t","m","text \"q\""])"), std::vector<std::string>{"[t][ERROR] m \"text \\\"q\\\"\""});
  EXPECT_TRUE(lines_of(R"({"level":"debug","tag":"t","message":"dropped below info"})").empty());
}

TEST(LogEvent, ControlCharactersCannotStartAnotherLine) {
  EXPECT_EQ(lines_of(R"({"level":"info","tag":"a\nb","message":"x\n[2026-01-01][00:00:00][forged][ERROR] y\r\t\u0001\u007f"})"),
            std::vector<std::string>{"[a\\nb][INFO] x\\n[2026-01-01][00:00:00][forged][ERROR] y\\r\\t\\u0001\\u007f null"});
}

TEST(LogEvent, RefusesLevelsAndShapesOutsideTheContract) {
  for (const std::string bad : {R"({"level":"Info","tag":"t","message":"m"})", R"({"level":"verbose","tag":"t","message":"m"})",
                                R"({"level":"info","message":"m"})", R"({"level":"info","tag":1,"message":"m"})",
                                R"(["info","t"])", R"(["info","t","m",1,2])", R"("info")"})
    EXPECT_FALSE(Reader::read(lib::Json::parse(bad))) << bad;
}

}  // namespace
