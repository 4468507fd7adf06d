// The events of chosen calendars through the command, against the Google
// stand-in: filters and mapping, pages, the 40-page bound, percent-encoding,
// the order across calendars and the failures that fail the whole listing.
#include "integrations/google_calendar/event_listing.hpp"

#include <gtest/gtest.h>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/google_calendar_fixture.hpp"
#include "support/loopback_server.hpp"

namespace {

namespace gc = integrations::google_calendar;
using test_support::GoogleCalendarApp;
using test_support::GoogleStandIn;

using test_support::k_account;

class EventListing : public testing::Test {
 protected:
  void SetUp() override { app_.store_account(k_account); }

  // The ids are JSON text pasted in unchanged, so callers write the brackets and quotes
  // themselves, as in ["primary"]. The default bounds cover March 2026, where the dates of the
  // test events lie.
  std::string list(const std::string& calendar_ids, const std::string& time_min = "2026-03-01T00:00:00Z",
                   const std::string& time_max = "2026-04-01T00:00:00Z") {
    return app_.call("google_calendar_list_events",
                     GoogleCalendarApp::calendar_args(k_account, R"(,"calendarIds":)" + calendar_ids +
                                                                     R"(,"timeMin":")" + time_min +
                                                                     R"(","timeMax":")" + time_max + "\""));
  }
  // Keeps requests whose path ends in "/events", in the order they arrived, which leaves token
  // requests out. The log covers the whole test, so counts from several listings add up.
  std::vector<GoogleStandIn::Request> event_requests() {
    std::vector<GoogleStandIn::Request> out;
    for (auto& request : app_.google().requests())
      if (request.raw_path.ends_with("/events")) out.push_back(std::move(request));
    return out;
  }
  // Events differ only in their id, "e0" up to count minus one, and share one all-day date. Tests
  // can thus tell from the highest id whether the last page was read.
  static std::vector<std::string> numbered_events(int count) {
    std::vector<std::string> events;
    for (int i = 0; i < count; ++i)
      events.push_back(R"({"id":"e)" + std::to_string(i) +
                       R"(","start":{"date":"2026-03-02"},"end":{"date":"2026-03-03"}})");
    return events;
  }

  GoogleCalendarApp app_;
};

TEST_F(EventListing, KeepsTheEventsThatTakeTheUsersTimeAndMapsThem) {
  // Each event left out fails for one reason. Among those kept, "others-declined" shows that
  // another attendee's refusal doesn't matter and that the user's own "tentative" still takes
  // time.
  app_.google().add_events(
      "primary",
      {
          // left out: free time, the user's own decline, no end, an empty start
          R"({"id":"free","transparency":"transparent","start":{"dateTime":"2026-03-02T09:00:00Z"},"end":{"dateTime":"2026-03-02T10:00:00Z"}})",
          R"({"id":"declined","attendees":[{"email":"x@example.com"},{"self":true,"responseStatus":"declined"}],"start":{"date":"2026-03-02"},"end":{"date":"2026-03-03"}})",
          R"({"id":"no-end","summary":"Open","start":{"dateTime":"2026-03-02T09:00:00Z"}})",
          R"({"id":"empty-start","start":{},"end":{"date":"2026-03-03"}})",
          // kept
          R"({"id":"timed","summary":"Dentist","htmlLink":"https://calendar.example/e/timed","transparency":"opaque","start":{"dateTime":"2026-03-02T09:00:00+02:00","timeZone":"Europe/Berlin"},"end":{"dateTime":"2026-03-02T10:00:00+02:00"},"status":"confirmed"})",
          R"({"id":"all-day","summary":"Holiday","start":{"date":"2026-03-05"},"end":{"date":"2026-03-07"}})",
          R"({"id":"others-declined","attendees":[{"self":false,"responseStatus":"declined"},{"self":true,"responseStatus":"tentative"}],"start":{"date":"2026-03-08"},"end":{"date":"2026-03-09"}})",
          R"({"id":"mixed","summary":null,"start":{"dateTime":"2026-03-10T08:00:00Z"},"end":{"date":"2026-03-11"}})",
      });
  // Times are passed on as Google wrote them, offset included, and a missing or null summary
  // becomes an empty title. The start decides allDay: "mixed" starts with a dateTime and ends with
  // a date, so it is false.
  EXPECT_EQ(list(R"(["primary"])"),
            "resolved ["
            R"({"id":"timed","accountId":"109876543210","calendarId":"primary","title":"Dentist","start":"2026-03-02T09:00:00+02:00","end":"2026-03-02T10:00:00+02:00","allDay":false,"htmlLink":"https://calendar.example/e/timed"},)"
            R"({"id":"all-day","accountId":"109876543210","calendarId":"primary","title":"Holiday","start":"2026-03-05","end":"2026-03-07","allDay":true,"htmlLink":""},)"
            R"({"id":"others-declined","accountId":"109876543210","calendarId":"primary","title":"","start":"2026-03-08","end":"2026-03-09","allDay":true,"htmlLink":""},)"
            R"({"id":"mixed","accountId":"109876543210","calendarId":"primary","title":"","start":"2026-03-10T08:00:00Z","end":"2026-03-11","allDay":false,"htmlLink":""}])");
}

TEST_F(EventListing, FollowsPagesCalendarAfterCalendarWithEncodedIdsAndBounds) {
  // The id has a space, a slash and an at sign. Left unencoded, the slash would split it into two
  // path segments and address something else.
  const std::string team = "team cal/shoots@group.calendar.google.com";
  // With two events per page, the five team events need three requests (2, 2 and 1) and the single
  // primary event one more, which gives the four requests checked below.
  app_.google().set_page_sizes(250, 2);
  app_.google().add_events(team, numbered_events(5));
  app_.google().add_events("primary", numbered_events(1));

  // The bounds carry a "+02:00" offset because a plus sign must reach the query as %2B; unencoded
  // it could be read as a space.
  const auto listed = list(R"([")" + team + R"(","primary"])", "2026-03-01T00:00:00+02:00", "2026-04-01T00:00:00+02:00");
  ASSERT_TRUE(listed.starts_with("resolved [")) << listed;
  // The same event in two calendars comes back once for each.
  for (const auto* expected : {R"("id":"e0","accountId":"109876543210","calendarId":"team cal/shoots@)",
                               R"("id":"e4","accountId":"109876543210","calendarId":"team cal/shoots@)",
                               R"("id":"e0","accountId":"109876543210","calendarId":"primary")"})
    EXPECT_NE(listed.find(expected), std::string::npos) << expected;
  // Results follow the order of the ids asked for: the last team event stands before the first one
  // of "primary".
  EXPECT_LT(listed.find(R"("id":"e4")"), listed.find(R"("calendarId":"primary")"));

  const auto requests = event_requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].raw_path, "/calendar/v3/calendars/team%20cal%2Fshoots%40group.calendar.google.com/events");
  EXPECT_EQ(requests[0].query,
            "singleEvents=true&orderBy=startTime&timeMin=2026-03-01T00%3A00%3A00%2B02%3A00&timeMax=2026-04-01T00%3A00%3A00%2B02%3A00");
  // Later pages repeat the full query of the first and add the token at the end, so the filters
  // and bounds stay the same while paging.
  EXPECT_EQ(requests[1].query, requests[0].query + "&pageToken=Cg%2F2%2B%3D");
  EXPECT_EQ(requests[2].query, requests[0].query + "&pageToken=Cg%2F4%2B%3D");
  EXPECT_EQ(requests[3].raw_path, "/calendar/v3/calendars/primary/events");
  EXPECT_TRUE(requests[0].authorization.starts_with("Bearer ya29.standin-access-"));
}

TEST_F(EventListing, FortyPagesAreReadAndAFortyFirstIsRefusedBeforeItIsAsked) {
  // One event per page makes the event count equal the page count, so 40 events sit exactly on the
  // bound and 41 go one over.
  app_.google().set_page_sizes(250, 1);
  app_.google().add_events("forty", numbered_events(40));
  app_.google().add_events("forty-one", numbered_events(41));

  const auto forty = list(R"(["forty"])");
  EXPECT_NE(forty.find(R"("id":"e39")"), std::string::npos) << forty;
  EXPECT_EQ(event_requests().size(), 40u);

  // The bound applies to each calendar, not to the whole listing: "forty" is read completely again
  // before "forty-one" fails. The failure still discards the events already gathered.
  EXPECT_EQ(list(R"(["forty","forty-one"])"),
            R"(rejected {"code":"internal","message":"events request returned more than 40 pages; narrow the date range"})");
  // The log holds 40 requests from the first listing, then 40 for each of the two calendars in the
  // second.
  EXPECT_EQ(event_requests().size(), 120u) << "40 pages of each calendar, no 41st request";
}

TEST_F(EventListing, NoCalendarsStillNeedsAToken) {
  EXPECT_EQ(list("[]"), "resolved []");
  // The token is fetched even with no calendar to ask, which is how a missing connection is still
  // reported for an empty selection.
  EXPECT_EQ(app_.google().requests_to("/token").size(), 1u);
  // The bounds "a" and "b" are no dates, but the account is what gets refused. An unknown id means
  // not connected, while an id with a space fails the validation of account ids.
  EXPECT_EQ(app_.call("google_calendar_list_events",
                      GoogleCalendarApp::calendar_args("someone-else", R"(,"calendarIds":[],"timeMin":"a","timeMax":"b")")),
            R"(rejected {"code":"calendar_not_connected","message":"Google Calendar is not connected"})");
  EXPECT_EQ(app_.call("google_calendar_list_events",
                      GoogleCalendarApp::calendar_args("two words", R"(,"calendarIds":[],"timeMin":"a","timeMax":"b")")),
            R"(rejected {"code":"internal","message":"invalid Google account id"})");
}

// The outcome is either the marker "2 events", meaning that the listing succeeds with just the
// events of "first", or the exact rejected text.
struct PageCase {
  std::string name;
  int status;
  std::string body;
  std::string outcome;  // of listing "primary" (answered as scripted) after "first" (two events)
};

// An empty page token ends the paging like a missing one, and a repeated key makes the page
// undecodable. In error messages a JSON body is kept without its access_token, and a body that
// isn't JSON is replaced by a fixed text.
const std::vector<PageCase> k_page_cases = {
    {"NoItems", 200, R"({"kind":"calendar#events"})", "2 events"},
    {"EmptyItemsAndEmptyPageToken", 200, R"({"items":[],"nextPageToken":""})", "2 events"},
    {"ItemWithoutId", 200, R"({"items":[{"summary":"x"}]})", R"(rejected {"code":"internal","message":"decode error"})"},
    {"RepeatedKey", 200, R"({"items":[],"items":[]})", R"(rejected {"code":"internal","message":"decode error"})"},
    {"NotFound", 404, R"({"error":{"code":404,"message":"Not Found"}})",
     R"(rejected {"code":"internal","message":"events request failed (404 Not Found): {\"error\":{\"code\":404,\"message\":\"Not Found\"}}"})"},
    {"HtmlBody", 503, "<html><body>Unavailable</body></html>",
     R"(rejected {"code":"internal","message":"events request failed (503 Service Unavailable): <unparseable error body>"})"},
    {"UnlistedStatusAndTokenInBody", 499, R"({"error":"x","access_token":"ya29.leak"})",
     R"(rejected {"code":"internal","message":"events request failed (499 <unknown status code>): {\"error\":\"x\"}"})"},
    {"ForbiddenIsNotRetried", 403, R"({"error":{"errors":[{"reason":"insufficientPermissions"}]}})",
     R"(rejected {"code":"internal","message":"events request failed (403 Forbidden): {\"error\":{\"errors\":[{\"reason\":\"insufficientPermissions\"}]}}"})"},
};

class EventPages : public EventListing, public testing::WithParamInterface<PageCase> {};

TEST_P(EventPages, OneCalendarDecidesTheWholeListing) {
  app_.google().add_events("first", numbered_events(2));
  // Only "primary" gets this handler, so "first" is answered from its stored events. The parameter
  // is copied into the handler, which runs later, while the listing is under way.
  app_.google().on_api("GET", "/calendar/v3/calendars/primary/events", [param = GetParam()](const auto&, std::string_view) {
    return GoogleStandIn::Answer{param.status, param.body, "application/json", {}, {}};
  });
  const auto listed = list(R"(["first","primary"])");
  // Success needs both checks: "e1" shows that the events of "first" were kept, and the missing
  // calendarId shows that "primary" added none.
  if (GetParam().outcome == "2 events") {
    EXPECT_NE(listed.find(R"("id":"e1")"), std::string::npos) << listed;
    EXPECT_EQ(listed.find(R"("calendarId":"primary")"), std::string::npos) << listed;
  } else {
    EXPECT_EQ(listed, GetParam().outcome);
  }
  // The one token request is the initial one. No status in the table is 401, so even the 403 ends
  // the listing without a new token.
  EXPECT_EQ(app_.google().requests_to("/token").size(), 1u) << "only a 401 refreshes";
}

INSTANTIATE_TEST_SUITE_P(Cases, EventPages, testing::ValuesIn(k_page_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(EventListing, ARejectedTokenIsRefreshedOnceAndTheListingStartsAgain) {
  app_.google().add_events("first", numbered_events(1));
  app_.google().add_events("second", numbered_events(1));
  int second_calls = 0;
  // The first call gets a 401 and later calls an empty page, so the listing can succeed only if
  // "second" is asked again after a refresh.
  app_.google().on_api("GET", "/calendar/v3/calendars/second/events", [&](const auto&, std::string_view) {
    ++second_calls;
    if (second_calls == 1) return GoogleStandIn::Answer{401, R"({"error":{"code":401}})", "application/json", {}, {}};
    return GoogleStandIn::Answer{200, R"({"items":[]})", "application/json", {}, {}};
  });
  const auto listed = list(R"(["first","second"])");
  // "e0" was read in both passes but appears once, because the events gathered before the 401 are
  // dropped when the listing starts over.
  EXPECT_EQ(listed,
            R"(resolved [{"id":"e0","accountId":"109876543210","calendarId":"first","title":"","start":"2026-03-02","end":"2026-03-03","allDay":true,"htmlLink":""}])");
  // The requests are first, second (401), first, second (200). Of the two token requests, one
  // comes before the first pass and one after the 401.
  EXPECT_EQ(event_requests().size(), 4u) << "the whole listing again, from the first calendar";
  EXPECT_EQ(app_.google().requests_to("/token").size(), 2u);
}

// Percent-encoding keeps dots, so "." and ".." would leave the calendar's
// segment ("calendars/../events" is the API's events collection).
TEST_F(EventListing, CalendarIdsOutsideOnePathSegmentAreRefusedBeforeAnyRequest) {
  // The bad id stands after a good one, so the check has to cover the whole list before "primary"
  // is asked. An empty id would leave an empty path segment.
  for (const std::string calendar : {"", ".", ".."})
    EXPECT_EQ(list(R"(["primary",")" + calendar + R"("])"),
              R"(rejected {"code":"internal","message":"invalid Google calendar id"})")
        << calendar;
  EXPECT_TRUE(app_.google().requests().empty()) << "not even a token request";

  http_client::Client client;
  // Nothing listens on this port, so any request would end in a connect error. Getting the id's
  // message instead proves that the check in the function itself comes first, without the command
  // around it.
  const auto nowhere =
      gc::GoogleEndpoints::all_at("http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()));
  const auto events = gc::fetch_events_for_calendars(client, nowhere, "token", "acct", {"primary", ".."},
                                                     "2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z");
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().message(), "invalid Google calendar id") << "refused before the first calendar is asked";
}

TEST(EventRequests, ATransportFailureShowsNeitherTheCalendarNorTheQuery) {
  http_client::Client client;
  const auto endpoints =
      gc::GoogleEndpoints::all_at("http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()));
  // The id looks like a mail address, as the id of a personal calendar may, and the bounds go into
  // the query. Both would show if the error quoted the request's full URL.
  const auto events = gc::fetch_events_for_calendar(client, endpoints, "token", "acct", "ada@example.com",
                                                    "2026-03-01T00:00:00Z", "2026-04-01T00:00:00Z");
  ASSERT_FALSE(events);
  EXPECT_EQ(events.error().kind, errors::GoogleCalendarErrorKind::Network);
  // The message keeps the host and the shape of the path, with a fixed placeholder where the id
  // stood and nothing after "/events".
  EXPECT_EQ(events.error().message(),
            "connect error for " + endpoints.api_base + "/calendar/v3/calendars/<calendar-id>/events");
}

}  // namespace
