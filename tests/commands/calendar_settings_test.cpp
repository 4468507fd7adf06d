// The Google Calendar settings: the rules on ids, the ten-account limit, the
// pruning of accounts that are no longer connected, and the mirror switch.
#include "commands/calendar_settings.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/app_settings.hpp"
#include "logging/log_capture.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace settings = commands::app_settings;
using errors::CommandError;
using errors::CommandErrorCode;
using lf_test::read_file;

// Builds a lookup that succeeds with a fixed list. The ids are captured by value, so the callable
// stays valid after the argument is gone.
settings::ConnectedAccounts accounts(std::vector<std::string> ids) {
  return [ids] { return base::Result<std::vector<std::string>, CommandError>(ids); };
}

// Builds a lookup that fails each time. With a counter it also records how often it was asked; the
// counter must outlive the callable, which keeps only the pointer.
settings::ConnectedAccounts failing_accounts(int* calls = nullptr) {
  return [calls]() -> base::Result<std::vector<std::string>, CommandError> {
    if (calls != nullptr) ++*calls;
    return base::fail(CommandError(CommandErrorCode::Internal, "keychain unavailable"));
  };
}

// Seeds and inspects the settings file in a fresh temporary folder. The data folder does not exist
// until a test writes the file or the code under test saves, so a refused first change can be
// checked by the file's absence.
class CalendarSettings : public testing::Test {
 protected:
  void write(const std::string& text) {
    // Creates the folder first, since the stream below cannot do so; calling it again on an
    // existing folder does no harm.
    fs::create_directories(data);
    std::ofstream(file, std::ios::binary) << text;
  }
  // Raw bytes, for tests where layout or an untouched file matters; stored() parses the text for
  // tests that care about values alone.
  std::string contents() const { return read_file(file); }
  nlohmann::json stored() const { return nlohmann::json::parse(contents()); }

  test_support::TempDir dir;
  fs::path data = dir / "data";
  fs::path file = data / "app-settings.json";
};

// One refused input; the name appears in failure messages so that the offending row can be found.
struct RefusedSelection {
  std::string name;
  std::string account_id;
  std::vector<std::string> calendar_ids;
};

TEST_F(CalendarSettings, RefusesBadIdsAndListsWithoutTouchingTheFile) {
  // Each row breaks one rule and is otherwise valid. The length rows sit one above their limit:
  // 256 bytes against 255 for an account, 251 entries against 250, 1025 bytes against 1024 for a
  // calendar id. In the row with "\xc2\x85" the literal is split because a hex escape would
  // otherwise take in the following "b".
  const std::vector<RefusedSelection> refused = {
      {"Account256Bytes", std::string(256, 'a'), {"c"}},
      {"AccountEmpty", "", {"c"}},
      {"AccountWithSpace", "a b", {"c"}},
      {"AccountNonAscii", "caf\xc3\xa9", {"c"}},
      {"TooManyCalendars", "a", std::vector<std::string>(251, "c")},
      {"EmptyCalendarId", "a", {"c", ""}},
      {"CalendarIdWithTab", "a", {"a\tb"}},
      {"CalendarIdWithNel", "a", {"a\xc2\x85" "b"}},
      {"CalendarIdWithDel", "a", {"a\x7f"}},
      {"CalendarId1025Bytes", "a", {std::string(1025, 'c')}},
  };
  // Compact text that no save would produce, so an unchanged file means that nothing was written.
  write("{\"x\":1}");
  for (const auto& c : refused) {
    const auto result = settings::set_google_calendar_selection_at(data, c.account_id, c.calendar_ids, accounts({"a"}));
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, CommandErrorCode::Internal) << c.name;
    EXPECT_EQ(result.error().message, "Invalid calendar selection") << c.name;
    EXPECT_EQ(contents(), "{\"x\":1}") << c.name;
  }
  // Accepted at the edges of the same rules.
  EXPECT_TRUE(settings::set_google_calendar_selection_at(data, std::string(255, '7'),
                                                         {"caf\xc3\xa9.x", std::string(1024, 'c')}, accounts({})));
  // Neither accepted account is in the connected list, which is empty: a selection, unlike a
  // mirror target, does not require a connected account. The call above also shows that non-ASCII
  // text is allowed in a calendar id though not in an account id.
  EXPECT_TRUE(settings::set_google_calendar_selection_at(data, "b", std::vector<std::string>(250, "c"), accounts({})));
}

TEST_F(CalendarSettings, StoresAnEmptyListAndReadsSelectionsInByteOrderSkippingBadEntries) {
  // An empty list is stored as a choice of no calendars; it does not remove the account's entry.
  ASSERT_TRUE(settings::set_google_calendar_selection_at(data, "acct", {}, accounts({})));
  EXPECT_EQ(contents(), "{\n  \"googleCalendar.selectedCalendars\": {\n    \"acct\": []\n  }\n}");

  // Three entries are malformed: "c" is not a list, "d" holds a number, and "e e" is not a valid
  // account id. The repeated "x" under "b" is fine and is kept.
  write(R"({"googleCalendar.selectedCalendars":{"b":["x","x"],"a":["y"],"c":"str","d":[1],"e e":["z"],"f":[]}})");
  const auto before = contents();
  const auto selections = settings::get_google_calendar_selections_at(data);
  // Sorted by account id although "b" comes first in the file; the empty list of "f" is reported
  // too.
  EXPECT_EQ(nlohmann::ordered_json(selections).dump(),
            R"([{"accountId":"a","calendarIds":["y"]},{"accountId":"b","calendarIds":["x","x"]},)"
            R"({"accountId":"f","calendarIds":[]}])");
  EXPECT_EQ(contents(), before) << "reading never writes";
}

TEST_F(CalendarSettings, TenAccountsAtMostAndStaleEntriesPrunedWithALogLine) {
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("acct" + std::to_string(i));
  // All ten are passed as connected on every call, so nothing is pruned while the file fills up.
  for (const auto& id : ten) ASSERT_TRUE(settings::set_google_calendar_selection_at(data, id, {"c"}, accounts(ten)));
  const auto full = contents();

  // Every stored account is still connected, so pruning frees no place and the eleventh is
  // refused.
  const auto eleventh = settings::set_google_calendar_selection_at(data, "acct10", {"c"}, accounts(ten));
  ASSERT_FALSE(eleventh);
  EXPECT_EQ(eleventh.error().message, "Invalid calendar selection");
  EXPECT_EQ(contents(), full);
  // Changing an account that already has an entry adds none, so it works at the limit.
  EXPECT_TRUE(settings::set_google_calendar_selection_at(data, "acct3", {"d", "e"}, accounts(ten)));
  EXPECT_EQ(stored()["googleCalendar.selectedCalendars"]["acct3"], nlohmann::json({"d", "e"}));

  // acct0 and acct1 are no longer connected: their entries go when another is written.
  lf_test::LogCapture log;
  // Leaves acct2 to acct9 connected, eight of the ten.
  std::vector<std::string> rest(ten.begin() + 2, ten.end());
  ASSERT_TRUE(settings::set_google_calendar_selection_at(data, "new", {"c"}, accounts(rest)));
  log.stop();
  const auto selections = stored()["googleCalendar.selectedCalendars"];
  // Ten entries less the two stale ones plus "new" makes nine. The stale ones have to go before
  // the limit is checked, or "new" would be refused as the eleventh.
  EXPECT_EQ(selections.size(), 9u);
  EXPECT_FALSE(selections.contains("acct0"));
  EXPECT_TRUE(selections.contains("new")) << "the account being set is kept though not connected";
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_TRUE(log.events()[0].message.ends_with("[commands::app_settings][INFO] Pruned 2 stale Google Calendar selection(s)"))
      << log.events()[0].message;
}

TEST_F(CalendarSettings, AFailedAccountLookupIsTheCommandsErrorAndWritesNothing) {
  // The ids are valid, so the call gets as far as the lookup; its error is passed on unchanged.
  const auto failed = settings::set_google_calendar_selection_at(data, "a", {"c"}, failing_accounts());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "keychain unavailable");
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(CalendarSettings, MirrorTargetNeedsAConnectedAccountAndClearingKeepsTheSwitch) {
  const settings::GoogleCalendarRef target{"acct", "cal@group"};
  // A well-formed target whose account is not in the list gets its own error code, so it can be
  // told apart from bad ids.
  const auto refused = settings::set_google_calendar_mirror_target_at(data, target, accounts({"other"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, CommandErrorCode::CalendarNotConnected);
  EXPECT_EQ(refused.error().message, "Google Calendar account not connected");
  EXPECT_FALSE(fs::exists(file));

  // The account is connected here, so only the empty calendar id can cause the refusal.
  const auto bad = settings::set_google_calendar_mirror_target_at(data, settings::GoogleCalendarRef{"acct", ""},
                                                                  accounts({"acct"}));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "Invalid calendar selection");

  ASSERT_TRUE(settings::set_google_calendar_mirror_target_at(data, target, accounts({"acct"})));
  ASSERT_TRUE(settings::set_google_calendar_mirror_enabled_at(data, true, accounts({"acct"})));
  // The switch and the target are separate keys, which is what lets the target be cleared alone
  // below.
  EXPECT_EQ(contents(), "{\n  \"googleCalendar.mirrorEnabled\": true,\n  \"googleCalendar.mirrorTarget\": {\n"
                        "    \"accountId\": \"acct\",\n    \"calendarId\": \"cal@group\"\n  }\n}");
  auto got = settings::get_google_calendar_mirror_target_at(data, accounts({"acct"}));
  ASSERT_TRUE(got);
  EXPECT_EQ(got.value(), target);

  int lookups = 0;
  // The lookup would fail if it were used, so success already shows that clearing does not depend
  // on it; the counter confirms that it was not called.
  ASSERT_TRUE(settings::set_google_calendar_mirror_target_at(data, std::nullopt, failing_accounts(&lookups)));
  EXPECT_EQ(lookups, 0) << "clearing asks for no accounts";
  // A deliberate clear leaves the switch on, unlike the pruning of a stale target, which turns it
  // off.
  EXPECT_EQ(contents(), "{\n  \"googleCalendar.mirrorEnabled\": true\n}");
}

TEST_F(CalendarSettings, GettersPruneATargetWhoseAccountIsGone) {
  const std::string stale = R"({"googleCalendar.mirrorEnabled":true,"googleCalendar.mirrorTarget":{"accountId":"gone","calendarId":"c"}})";
  write(stale);
  {
    lf_test::LogCapture log;
    // This read also writes: finding that "gone" is not connected, it removes the target, turns
    // the switch off and saves.
    auto target = settings::get_google_calendar_mirror_target_at(data, accounts({"other"}));
    log.stop();
    ASSERT_TRUE(target);
    EXPECT_EQ(target.value(), std::nullopt);
    EXPECT_EQ(contents(), "{\n  \"googleCalendar.mirrorEnabled\": false\n}");
    // One event for the whole prune, with no separate line for the switch.
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_TRUE(log.events()[0].message.ends_with("[commands::app_settings][INFO] Pruned a stale Google Calendar mirror target"));
  }
  // The read above has already cleaned the file, so the stale text is put back to let this getter
  // find it by itself.
  write(stale);
  auto enabled = settings::get_google_calendar_mirror_enabled_at(data, accounts({}));
  // The answer reflects the state after pruning, not the true that was stored.
  ASSERT_TRUE(enabled);
  EXPECT_FALSE(enabled.value());
  EXPECT_EQ(contents(), "{\n  \"googleCalendar.mirrorEnabled\": false\n}");

  // Switching on with a stale target drops the target; the switch ends up on.
  write(stale);
  ASSERT_TRUE(settings::set_google_calendar_mirror_enabled_at(data, true, accounts({})));
  // Pruning alone would leave the switch off; the requested value has to be applied after it.
  EXPECT_EQ(contents(), "{\n  \"googleCalendar.mirrorEnabled\": true\n}");
}

TEST_F(CalendarSettings, TheMirrorSwitchReadsTrueOnlyForJsonTrue) {
  struct Case {
    std::string stored;
    bool expected;
  };
  // A string "true" and the number 1 do not count as on. In the last row the account id "a b" is
  // invalid, so it does not form a target: the entry is ignored, not pruned, and the switch stays
  // as stored.
  const std::vector<Case> cases = {
      {R"({"googleCalendar.mirrorEnabled":"true"})", false},
      {R"({"googleCalendar.mirrorEnabled":1})", false},
      {R"({})", false},
      {R"({"googleCalendar.mirrorEnabled":true})", true},  // no target: as stored
      {R"({"googleCalendar.mirrorEnabled":true,"googleCalendar.mirrorTarget":{"accountId":"a","calendarId":"c"}})", true},
      {R"({"googleCalendar.mirrorEnabled":true,"googleCalendar.mirrorTarget":{"accountId":"a b","calendarId":"c"}})", true},
  };
  for (const auto& c : cases) {
    write(c.stored);
    int lookups = 0;
    // Account "a" is connected, so the one valid target in the table is not stale.
    const auto connected = [&lookups]() -> base::Result<std::vector<std::string>, CommandError> {
      ++lookups;
      return std::vector<std::string>{"a"};
    };
    auto enabled = settings::get_google_calendar_mirror_enabled_at(data, connected);
    ASSERT_TRUE(enabled) << c.stored;
    EXPECT_EQ(enabled.value(), c.expected) << c.stored;
    // The rows are compact, so any save would change the layout and be noticed here.
    EXPECT_EQ(contents(), c.stored) << "nothing to prune: " << c.stored;
  }
  // An account lookup that fails is the getter's error once a valid target exists.
  write(R"({"googleCalendar.mirrorEnabled":true,"googleCalendar.mirrorTarget":{"accountId":"a","calendarId":"c"}})");
  // The stored switch is not returned as a guess: without the list of accounts it cannot be known
  // whether the target is stale.
  EXPECT_FALSE(settings::get_google_calendar_mirror_enabled_at(data, failing_accounts()));
  EXPECT_FALSE(settings::get_google_calendar_mirror_target_at(data, failing_accounts()));
}

TEST_F(CalendarSettings, ForgettingAnAccountDropsItsSelectionAndItsMirrorTarget) {
  // The handle uses the fixture's data folder, so the command works on the same file that write()
  // fills.
  const auto app = test_support::app_at(data);
  write(R"({"googleCalendar.selectedCalendars":{"a":["1"],"b":["2"]},"googleCalendar.mirrorEnabled":true,)"
        R"("googleCalendar.mirrorTarget":{"accountId":"a","calendarId":"c"}})");
  // The mirror target belongs to "a", so forgetting "b" must leave both the target and the switch
  // alone.
  ASSERT_TRUE(settings::forget_google_calendar_account(app, "b"));
  EXPECT_EQ(stored(), nlohmann::json::parse(R"({"googleCalendar.selectedCalendars":{"a":["1"]},"googleCalendar.mirrorEnabled":true,)"
                                            R"("googleCalendar.mirrorTarget":{"accountId":"a","calendarId":"c"}})"));
  // Removing the last selection leaves an empty object, not a missing key. As the target belonged
  // to "a", it goes too and the switch turns off.
  ASSERT_TRUE(settings::forget_google_calendar_account(app, "a"));
  EXPECT_EQ(stored(), nlohmann::json::parse(R"({"googleCalendar.selectedCalendars":{},"googleCalendar.mirrorEnabled":false})"));
  // The id rules apply to forgetting as well, so an id with a space is refused instead of being
  // treated as an unknown account.
  EXPECT_EQ(settings::forget_google_calendar_account(app, "a b").error().message, "Invalid calendar selection");
}

}  // namespace
