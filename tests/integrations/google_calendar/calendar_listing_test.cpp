// The calendar list through the two commands, against the Google stand-in:
// the mapping, the writable roles, the pages followed and their bound, and
// the failures.
#include "integrations/google_calendar/calendar_listing.hpp"

#include <gtest/gtest.h>

#include "integrations/google_calendar/google_calendar_fixture.hpp"

namespace {

using test_support::GoogleCalendarApp;
using test_support::GoogleStandIn;

using test_support::k_account;

class CalendarListing : public testing::Test {
 protected:
  void SetUp() override { app_.store_account(k_account); }
  std::string list(const char* command) { return app_.call(command, GoogleCalendarApp::calendar_args(k_account)); }
  // Counts from the start of the test, not since the last call, so expected values add up across
  // several listings.
  std::size_t list_requests() { return app_.google().requests_to("/calendar/v3/users/me/calendarList").size(); }

  GoogleCalendarApp app_;
};

TEST_F(CalendarListing, MapsEveryItemAndKeepsOnlyOwnersAndWritersAsWritable) {
  // The roles cover owner, writer, reader, a capitalised "Owner" and no role at all. The last item
  // has nothing but an id, to show the default of each other field.
  for (const auto* item : {
           R"({"id":"ada@example.com","summary":"Ada","primary":true,"backgroundColor":"#9fe1e7","accessRole":"owner","summaryOverride":"Me"})",
           R"({"id":"team@group","summary":"Team","accessRole":"writer","summaryOverride":"","backgroundColor":""})",
           R"({"id":"holidays@group","summary":"Holidays","accessRole":"reader","primary":false})",
           R"({"id":"shouting@group","summary":"Shouting","accessRole":"Owner"})",
           R"({"id":"bare@group"})",
       })
    app_.google().add_calendar(k_account, item);

  const std::string ada =
      R"({"id":"ada@example.com","summary":"Ada","primary":true,"backgroundColor":"#9fe1e7","summaryOverride":"Me"})";
  // The two empty strings are treated differently: an empty summaryOverride becomes null, while an
  // empty backgroundColor is passed on as it is.
  const std::string team = R"({"id":"team@group","summary":"Team","primary":false,"backgroundColor":"","summaryOverride":null})";
  EXPECT_EQ(list("google_calendar_list_calendars"),
            "resolved [" + ada + "," + team +
                R"(,{"id":"holidays@group","summary":"Holidays","primary":false,"backgroundColor":null,"summaryOverride":null})"
                R"(,{"id":"shouting@group","summary":"Shouting","primary":false,"backgroundColor":null,"summaryOverride":null})"
                R"(,{"id":"bare@group","summary":"","primary":false,"backgroundColor":null,"summaryOverride":null}])");
  // Roles are matched with their case, so "Owner" is not writable, and neither is a calendar
  // without a role.
  EXPECT_EQ(list("google_calendar_list_writable_calendars"), "resolved [" + ada + "," + team + "]");
  const auto requests = app_.google().requests_to("/calendar/v3/users/me/calendarList");
  // One request per command: the second listing asks Google again and doesn't reuse the first
  // answer.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].query, "");
}

TEST_F(CalendarListing, FollowsEveryPageUpToForty) {
  // The first number is the page size of the calendar list, the second that of events. With one
  // calendar per page, 40 calendars take exactly 40 requests.
  app_.google().set_page_sizes(1, 250);
  for (int i = 0; i < 40; ++i)
    app_.google().add_calendar(k_account, R"({"id":"c)" + std::to_string(i) + R"(","accessRole":"owner"})");
  const auto forty = list("google_calendar_list_writable_calendars");
  // "c39" is the last of the forty, so finding it proves that the final page was read and kept.
  EXPECT_NE(forty.find(R"({"id":"c39",)"), std::string::npos) << forty;
  EXPECT_EQ(list_requests(), 40u);
  // The page token contains "/", "+" and "=", which must be percent-encoded. A bare "+" in a query
  // can be read as a space.
  EXPECT_EQ(app_.google().requests_to("/calendar/v3/users/me/calendarList")[1].query, "pageToken=Cg%2F1%2B%3D");

  // A 41st calendar makes the 40th page point to another one. The listing is then rejected instead
  // of being cut short, after 40 more requests, which brings the total to 80.
  app_.google().add_calendar(k_account, R"({"id":"c40"})");
  EXPECT_EQ(list("google_calendar_list_calendars"),
            R"(rejected {"code":"internal","message":"calendar list request returned more than 40 pages"})");
  EXPECT_EQ(list_requests(), 80u) << "no 41st request";
}

TEST_F(CalendarListing, AnAccountWithoutCalendarsListsNone) {
  EXPECT_EQ(list("google_calendar_list_calendars"), "resolved []");
}

struct ListFailure {
  std::string name;
  int status;
  std::string body;
  std::string outcome;
};

// The second case puts a valid item before the one without an id, so a partial list would show up
// as a wrong outcome. The 403 case expects Google's JSON error body inside the message, with its
// quotes escaped.
const std::vector<ListFailure> k_list_failures = {
    {"Forbidden", 403, R"({"error":{"code":403,"message":"Forbidden"}})",
     R"(rejected {"code":"internal","message":"calendar list request failed (403 Forbidden): {\"error\":{\"code\":403,\"message\":\"Forbidden\"}}"})"},
    {"ItemWithoutId", 200, R"({"items":[{"id":"a"},{"summary":"no id"}]})",
     R"(rejected {"code":"internal","message":"decode error"})"},
    {"ItemsNotAnArray", 200, R"({"items":{}})", R"(rejected {"code":"internal","message":"decode error"})"},
    {"PrimaryNotABoolean", 200, R"({"items":[{"id":"a","primary":"yes"}]})",
     R"(rejected {"code":"internal","message":"decode error"})"},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one inherited from CalendarListing.
class CalendarListFailures : public CalendarListing, public testing::WithParamInterface<ListFailure> {};

TEST_P(CalendarListFailures, FailTheWholeList) {
  app_.google().script_api({GetParam().status, GetParam().body, "application/json", {}, {}});
  EXPECT_EQ(list("google_calendar_list_calendars"), GetParam().outcome);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CalendarListFailures, testing::ValuesIn(k_list_failures),
                         [](const auto& info) { return info.param.name; });

TEST_F(CalendarListing, ATokenRejectedTwiceMarksTheAccount) {
  // Two rejections are needed: the first leads to a token refresh and a second request, and the
  // rejection of that one ends the attempt. Hence two list requests, and a stored account that has
  // lost its refresh token.
  app_.google().reject_next_api_calls(2);
  EXPECT_EQ(list("google_calendar_list_calendars"),
            R"(rejected {"code":"calendar_reauthorize_required","message":"Google rejected a freshly refreshed token; reconnect required"})");
  EXPECT_EQ(app_.state().account_store.load(k_account).value()->refresh_token, std::nullopt);
  EXPECT_EQ(list_requests(), 2u);
}

}  // namespace
