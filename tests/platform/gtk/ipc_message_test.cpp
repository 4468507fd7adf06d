/*
 * Checks the text exchanged between the page and the program. Incoming messages are parsed and
 * must carry the expected token; answers are wrapped in an envelope, and events become a script
 * that the page runs. The last test covers the tokens themselves.
 */
#include "platform/gtk/ipc_message.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

TEST(ParseIpcMessage, AcceptsOnlyCallsCarryingThePagesToken) {
  const auto call = platform::gtk::parse_ipc_message(R"({"token":"t1","cmd":"list","args":{"engagementId":"e"}})", "t1");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call.value().command, "list");
  EXPECT_EQ(call.value().args->dump(), R"({"engagementId":"e"})");

  // Null arguments become an empty object, so a command handler need not treat them separately.
  const auto without_args = platform::gtk::parse_ipc_message(R"({"token":"t1","cmd":"x","args":null})", "t1");
  ASSERT_TRUE(without_args);
  EXPECT_EQ(without_args.value().args->dump(), "{}");

  // Each message is paired with its exact error. A missing token is refused with the same words as
  // a wrong one.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {R"({"token":"t2","cmd":"x"})", "the message does not come from the application's page"},
      {R"({"cmd":"x"})", "the message does not come from the application's page"},
      {R"({"token":"t1"})", "the message names no command"},
      {R"({"token":"t1","cmd":5})", "the message names no command"},
      {R"(["t1","x"])", "the message is not a JSON object"},
      {"not json", "the message is not JSON"},
      {R"({"token":"t1","cmd":"x","args":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "the message nests arrays and objects more than 64 levels deep"},
  };
  for (const auto& [text, why] : refused) {
    const auto r = platform::gtk::parse_ipc_message(text, "t1");
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error(), why);
  }
}

// The answer text is already JSON and goes in unchanged: null stays bare, and the error brings its
// own quotes.
TEST(AnswerEnvelope, WrapsTheAnswerForTheGlue) {
  EXPECT_EQ(platform::gtk::answer_envelope({lib::AnswerKind::Resolved, "null"}), R"({"ok":true,"value":null})");
  EXPECT_EQ(platform::gtk::answer_envelope({lib::AnswerKind::Rejected, R"("Command x not found")"}),
            R"({"ok":false,"error":"Command x not found"})");
}

// The leading && makes the script do nothing when the page has no such object yet.
TEST(EventScript, QuotesTheNameAndPassesThePayloadAsJson) {
  EXPECT_EQ(platform::gtk::event_script("log://log", R"({"message":"a\"b","level":3})"),
            R"(window.__LUMENFOLD_IPC__&&window.__LUMENFOLD_IPC__.deliver("log://log",{"message":"a\"b","level":3});)");
}

TEST(NewIpcToken, IsFreshHex) {
  const auto a = platform::gtk::new_ipc_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  // A second call must give another token, so the value can't be a constant.
  EXPECT_NE(a, platform::gtk::new_ipc_token());
}

}  // namespace
