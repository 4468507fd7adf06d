/*
 * Checks how a command call gets its single answer. A call names a command and carries JSON
 * arguments and a resolver; the handler looks the name up in a table, reads the arguments, runs
 * the body and resolves or rejects. The tests run the application's own table and a small test
 * table, mainly by comparing the answer as one line of text. Others check timing, threads and side
 * effects, and the end covers the argument readers by themselves.
 */
#include "lib/invoke_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "app/command_registry.hpp"
#include "lib/dispatch_probe.hpp"
#include "runtime/blocking.hpp"

namespace {

using lib::CommandResult;
using lib::Json;
using test_support::AnswerProbe;
using test_support::call_command;
using test_support::describe;
namespace param = lib::param;

// One row of a table test: the call to make and the whole line that `describe` must give for its
// answer.
struct DispatchCase {
  std::string name;  // the test id
  std::string command;
  std::string args;
  std::string expected;
};

// A missing key, a key in other case and arguments that are no object give the same "missing
// required key" text. A null is different: the key is there, so the complaint is about the type.
const std::vector<DispatchCase> k_builtin_cases = {
    {"Resolves", "cancel_upload", R"({"engagementId":"e1"})", "resolved null"},
    {"NameDiffersInCase", "Cancel_Upload", R"({"engagementId":"e1"})",
     R"(rejected "Command Cancel_Upload not found")"},
    {"UnknownName", "cancel_uploads", "{}", R"(rejected "Command cancel_uploads not found")"},
    {"MissingKey", "cancel_upload", "{}",
     "rejected \"invalid args `engagementId` for command `cancel_upload`: command cancel_upload missing required "
     "key engagementId\""},
    {"KeyDiffersInCase", "cancel_upload", R"({"engagementid":"e1"})",
     "rejected \"invalid args `engagementId` for command `cancel_upload`: command cancel_upload missing required "
     "key engagementId\""},
    {"ArgsNotAnObject", "cancel_upload", R"(["e1"])",
     "rejected \"invalid args `engagementId` for command `cancel_upload`: command cancel_upload missing required "
     "key engagementId\""},
    {"WrongShape", "cancel_upload", R"({"engagementId":5})",
     "rejected \"invalid args `engagementId` for command `cancel_upload`: [json.exception.type_error.302] type "
     "must be string, but is number\""},
    {"NullForRequired", "cancel_upload", R"({"engagementId":null})",
     "rejected \"invalid args `engagementId` for command `cancel_upload`: [json.exception.type_error.302] type "
     "must be string, but is null\""},
    {"StateNotManaged", "take_unclean_exit_report", "{}",
     "rejected \"state not managed for parameter `state` of command `take_unclean_exit_report`\""},
    {"StopWatcherWithoutOne", "edit_bridge_stop_inbox_watcher", "{}", "resolved null"},
};

class BuiltinDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(BuiltinDispatch, AnswersAsExpected) {
  // A new handle for each row, so a cancel flag set by one row is not seen by the next.
  const lib::AppHandle app;
  EXPECT_EQ(describe(call_command(app, GetParam().command, GetParam().args)), GetParam().expected);
}

// The row's name becomes the end of the test's name, so it must be unique in its table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BuiltinDispatch, testing::ValuesIn(k_builtin_cases),
                         [](const auto& info) { return info.param.name; });

TEST(InvokeHandler, UnknownNameIsNotHandledAndLeftUnanswered) {
  const lib::AppHandle app;
  AnswerProbe probe;
  // False means that the name was not found. The resolver is left unused, whereas `call_command`,
  // which goes through `dispatch_call`, gets a "not found" rejection for the same name.
  EXPECT_FALSE(lib::invoke_handler(app, lib::make_call("Cancel_Upload", Json::object(), probe.resolver()), app::command_table()));
  EXPECT_FALSE(probe.answered());
}

TEST(InvokeHandler, CancelUploadIsAnsweredBeforeReturningAndSetsTheFlag) {
  const lib::AppHandle app;
  AnswerProbe probe;
  ASSERT_TRUE(lib::invoke_handler(app, lib::make_call("cancel_upload", Json{{"engagementId", "never-ran"}},
                                                      probe.resolver()), app::command_table()));
  // Must be checked before `wait()`, which would also accept an answer that came later.
  EXPECT_TRUE(probe.answered());
  EXPECT_EQ(describe(probe.wait()), "resolved null");
  // The flag is set although nothing ever ran under this id: a cancel does not need a running
  // upload.
  EXPECT_TRUE(app.app_state().cancel_flag_for("never-ran")->load());
  EXPECT_FALSE(app.app_state().cancel_flag_for("Never-Ran")->load());
  app.app_state().reset_cancel("never-ran");
  EXPECT_FALSE(app.app_state().cancel_flag_for("never-ran")->load());
}

TEST(InvokeHandler, RefusedCancelSetsNoFlag) {
  const lib::AppHandle app;
  AnswerProbe probe;
  // True here means only that the command was found. Its arguments are still refused, because
  // "engagementID" is not the key "engagementId".
  ASSERT_TRUE(lib::invoke_handler(app, lib::make_call("cancel_upload", Json{{"engagementID", "e1"}},
                                                      probe.resolver()), app::command_table()));
  EXPECT_EQ(probe.wait().kind, lib::AnswerKind::Rejected);
  EXPECT_FALSE(app.app_state().cancel_flag_for("e1")->load());
}

// Stopping a watcher joins its thread; this one does not stop until the test
// lets it, so a dispatcher that waited for it would never return.
class SlowWatcher : public lib::InboxWatcherHandleBase {
 public:
  // The promise is held by reference, so it must outlive the watcher; the test waits for its value
  // before it ends.
  SlowWatcher(std::shared_future<void> release, std::promise<std::thread::id>& stopped_on)
      : release_(std::move(release)), stopped_on_(stopped_on) {}
  // The thread that destroys the watcher is the one that blocks here, and it reports its own id
  // once released.
  ~SlowWatcher() override {
    release_.wait();
    stopped_on_.set_value(std::this_thread::get_id());
  }

 private:
  std::shared_future<void> release_;
  std::promise<std::thread::id>& stopped_on_;
};

TEST(InvokeHandler, StopWatcherAnswersAtOnceAndStopsItOffTheCallingThread) {
  const lib::AppHandle app;
  std::promise<void> release;
  std::promise<std::thread::id> stopped_on;
  auto stopped = stopped_on.get_future();
  // Puts the watcher straight into the state, as if it had been started there.
  app.app_state().inbox_watcher().handle = std::make_unique<SlowWatcher>(release.get_future().share(), stopped_on);

  AnswerProbe probe;
  ASSERT_TRUE(lib::invoke_handler(app, lib::make_call("edit_bridge_stop_inbox_watcher", Json::object(),
                                                      probe.resolver()), app::command_table()));
  // `release` is not set yet, so the watcher cannot have finished stopping: the answer came first.
  EXPECT_TRUE(probe.answered());
  EXPECT_EQ(describe(probe.wait()), "resolved null");
  // The state gives up the handle at once, while the watcher itself is still being destroyed
  // elsewhere.
  EXPECT_EQ(app.app_state().inbox_watcher().handle, nullptr);

  release.set_value();
  ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The id differs from the test's own thread, so the destructor ran on another one.
  EXPECT_NE(stopped.get(), std::this_thread::get_id());
}

TEST(InvokeHandler, RefusedByPermissionCheckNeverReachesTheCommand) {
  lib::AppConfig config;
  // Refuses a single command by name, so the last expectation can show that other commands still
  // pass.
  config.permission_check = [](const lib::CommandCall& call) { return call.name != "cancel_upload"; };
  const lib::AppHandle app(config);
  EXPECT_EQ(describe(call_command(app, "cancel_upload", R"({"engagementId":"e1"})")),
            R"(rejected "Command cancel_upload not allowed by ACL")");
  // The rejection alone would not prove that the body was skipped; the unset flag does.
  EXPECT_FALSE(app.app_state().cancel_flag_for("e1")->load());
  EXPECT_EQ(describe(call_command(app, "edit_bridge_stop_inbox_watcher", "{}")), "resolved null");
}

// Commands of a test table exercise what no shell command has yet: optional
// arguments, several parameters, errors and failures of bodies.
struct TestTable {
  lib::CommandTable table;
  // Atomic because a body may run on another thread than the test that reads the count.
  std::atomic<int> body_runs{0};
  // A latch cannot be set back and must not be counted below zero, so one table serves exactly two
  // "rendezvous" calls.
  std::latch both_running{2};

  TestTable() {
    table.add_async(
        "start_cull",
        [this](std::string engagement_id, std::optional<std::string> profile_name,
               std::uint32_t count) -> runtime::Task<CommandResult> {
          ++body_runs;
          // The keys appear in this order in the answer, whatever order the caller sent them in.
          co_return Json{{"engagementId", engagement_id},
                         {"profileName", profile_name ? Json(*profile_name) : Json(nullptr)},
                         {"count", count}};
        },
        param::Arg<std::string>{"engagementId"}, param::OptionalArg<std::string>{"profileName"},
        param::Arg<std::uint32_t>{"count"});
    table.add_async(
        "fails",
        [](lib::AppState&) -> runtime::Task<CommandResult> {
          // A command's own error is written as an object with code and message, while the
          // failures around a body are plain strings.
          co_return base::fail(errors::CommandError(errors::CommandErrorCode::Cancelled, "stopped"));
        },
        param::State<lib::AppState>{"state"});
    table.add_async("throws", []() -> runtime::Task<CommandResult> {
      throw std::runtime_error("out of cheese");
      // Never reached, but it makes the lambda a coroutine. Without it the lambda would be an
      // ordinary function that throws when called, before any task exists.
      co_return Json(nullptr);
    });
    // Building this value succeeds. It fails when the result is written as text, after the body
    // has finished.
    table.add_async("invalid_utf8", []() -> runtime::Task<CommandResult> { co_return Json("\xff"); });
    // Returns true only if the other call reached the same point meanwhile.
    table.add_async("rendezvous", [this]() -> runtime::Task<CommandResult> {
      // The polling below sleeps its thread, so it runs as blocking work while the coroutine is
      // suspended.
      const auto met = co_await runtime::spawn_blocking([this] {
        both_running.count_down();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // The first call brings the latch from 2 to 1 and polls; the second brings it to 0 and
        // both see true. If calls ran one after the other, the first would poll until the deadline
        // instead of hanging forever.
        while (!both_running.try_wait() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return both_running.try_wait();
      });
      // Work that failed to run counts as not having met.
      co_return Json(met && met.value());
    });
  }
};

// An optional argument that is absent or null reads as empty, but one of the wrong type is still
// refused. In the row with several bad arguments, `profileName` is wrong and `count` is missing
// too, yet only `engagementId`, the first declared, is reported.
const std::vector<DispatchCase> k_table_cases = {
    {"OptionalAbsent", "start_cull", R"({"engagementId":"e1","count":3})",
     R"(resolved {"engagementId":"e1","profileName":null,"count":3})"},
    {"OptionalNull", "start_cull", R"({"engagementId":"e1","profileName":null,"count":3})",
     R"(resolved {"engagementId":"e1","profileName":null,"count":3})"},
    {"OptionalGiven", "start_cull", R"({"count":3,"profileName":"studio","engagementId":"e1"})",
     R"(resolved {"engagementId":"e1","profileName":"studio","count":3})"},
    {"OptionalWrongShape", "start_cull", R"({"engagementId":"e1","profileName":7,"count":3})",
     "rejected \"invalid args `profileName` for command `start_cull`: [json.exception.type_error.302] type must "
     "be string, but is number\""},
    {"FirstFailingParameterDecides", "start_cull", R"({"profileName":7})",
     "rejected \"invalid args `engagementId` for command `start_cull`: command start_cull missing required key "
     "engagementId\""},
    {"NegativeUnsigned", "start_cull", R"({"engagementId":"e1","count":-1})",
     "rejected \"invalid args `count` for command `start_cull`: number -1 is not an unsigned 32-bit integer\""},
    {"CommandError", "fails", "{}", R"(rejected {"code":"cancelled","message":"stopped"})"},
    {"BodyThrows", "throws", "{}", R"(rejected "command `throws` failed: out of cheese")"},
    {"ResultNotUtf8", "invalid_utf8", "{}",
     "rejected \"could not write the result of command `invalid_utf8`: [json.exception.type_error.316] invalid "
     "UTF-8 byte at index 0: 0xFF\""},
};

class TableDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(TableDispatch, AnswersAsExpected) {
  // Declared before the handle, so the table is destroyed after it.
  TestTable commands;
  const lib::AppHandle app;
  EXPECT_EQ(describe(call_command(app, GetParam().command, GetParam().args, commands.table)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableDispatch, testing::ValuesIn(k_table_cases),
                         [](const auto& info) { return info.param.name; });

TEST(InvokeHandler, RefusedArgumentsNeverRunTheBody) {
  TestTable commands;
  const lib::AppHandle app;
  // `count` is the last parameter and the only one missing, so the body is held back even though
  // the arguments before it can be read.
  EXPECT_EQ(call_command(app, "start_cull", R"({"engagementId":"e1"})", commands.table).kind,
            lib::AnswerKind::Rejected);
  EXPECT_EQ(commands.body_runs, 0);
}

TEST(InvokeHandler, TwoCallsOfOneCommandRunAtTheSameTime) {
  TestTable commands;
  const lib::AppHandle app;
  AnswerProbe first;
  AnswerProbe second;
  // Both calls are sent before either is waited for; waiting in between would leave the first
  // without its partner.
  lib::dispatch_call(app, lib::make_call("rendezvous", Json::object(), first.resolver()), commands.table);
  lib::dispatch_call(app, lib::make_call("rendezvous", Json::object(), second.resolver()), commands.table);
  EXPECT_EQ(describe(first.wait()), "resolved true");
  EXPECT_EQ(describe(second.wait()), "resolved true");
}

TEST(InvokeHandler, BuiltinTableHoldsEveryAreasCommands) {
  for (const char* name : {"cancel_upload", "edit_bridge_stop_inbox_watcher", "take_unclean_exit_report",
                           "scan_directory", "get_default_staging_root", "list_session_photos"})
    EXPECT_NE(app::command_table().find(name), nullptr) << name;
  // Immediate commands are the ones answered before the handler returns, as the cancel and stop
  // tests above rely on.
  EXPECT_TRUE(app::command_table().find("cancel_upload")->immediate);
  EXPECT_TRUE(app::command_table().find("edit_bridge_stop_inbox_watcher")->immediate);
  EXPECT_FALSE(app::command_table().find("take_unclean_exit_report")->immediate);
}

struct ReaderCase {
  std::string name;
  std::string json;
  std::string expected;  // the value read, or the reader's message
};

// Gives the value read from `json` as text, or the reader's message, so that one comparison covers
// both outcomes.
template <class T>
std::string read_text(const std::string& json) {
  const auto read = lib::ArgReader<T>::read(Json::parse(json));
  if (!read) return read.error();
  // The ordered map is written out pair by pair, so the text shows the order in which the reader
  // stored the keys.
  if constexpr (std::is_same_v<T, lib::OrderedTextMap>) {
    std::string out;
    for (const auto& [k, v] : read.value()) out += k + "=" + v + ";";
    return out;
  } else {
    return Json(read.value()).dump();
  }
}

TEST(ArgReader, ReadsStrictly) {
  // The largest 32-bit value, 2^32 - 1, is accepted; one more is refused instead of wrapping round
  // to 0.
  EXPECT_EQ(read_text<std::uint32_t>("4294967295"), "4294967295");
  EXPECT_EQ(read_text<std::uint32_t>("4294967296"), "number 4294967296 is not an unsigned 32-bit integer");
  EXPECT_EQ(read_text<std::uint32_t>("1.5"), "number 1.5 is not an unsigned 32-bit integer");
  EXPECT_EQ(read_text<std::uint32_t>("\"5\""), "type must be number, but is string");
  EXPECT_EQ(read_text<std::uint64_t>("18446744073709551615"), "18446744073709551615");
  // The check is on the value, not on the sign: minus zero is zero and fits.
  EXPECT_EQ(read_text<std::uint64_t>("-0"), "0");
  EXPECT_EQ(read_text<std::uint64_t>("-5"), "number -5 is not an unsigned 64-bit integer");
  EXPECT_EQ(read_text<bool>("1"), "[json.exception.type_error.302] type must be boolean, but is number");
  EXPECT_EQ(read_text<std::vector<std::string>>(R"(["a","b"])"), R"(["a","b"])");
  EXPECT_EQ(read_text<std::vector<std::string>>(R"({"a":"b"})"), "type must be array, but is object");
  // One wrong element refuses the whole list; the good "a" before it is not returned.
  EXPECT_EQ(read_text<std::vector<std::string>>(R"(["a",1])"),
            "[json.exception.type_error.302] type must be string, but is number");
  EXPECT_EQ((read_text<std::map<std::string, std::string>>(R"([["a","b"]])")), "type must be object, but is array");
  // `std::map` sorts its keys, so "b","a" comes back as "a","b". The ordered map below keeps the
  // order of the text.
  EXPECT_EQ((read_text<std::map<std::string, std::string>>(R"({"b":"2","a":"1"})")), R"({"a":"1","b":"2"})");
  EXPECT_EQ(read_text<lib::OrderedTextMap>(R"({"b":"2","a":"1"})"), "b=2;a=1;");
  EXPECT_EQ(read_text<lib::OrderedTextMap>(R"({"b":2})"), "type must be string, but is number");
}

}  // namespace
