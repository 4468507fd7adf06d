// Shoot days mirrored as Google events, against the Google stand-in: the
// event id rule, the body bytes, the update-insert-update sequences, the
// classification of refused writes and the stand-in's own event store.
#include "integrations/google_calendar/shoot_day_mirror.hpp"

#include <gtest/gtest.h>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/google_calendar_fixture.hpp"
#include "integrations/google_calendar/write_error.hpp"
#include "support/loopback_server.hpp"

namespace {

namespace gc = integrations::google_calendar;
using test_support::GoogleCalendarApp;
using test_support::GoogleStandIn;
using Answer = GoogleStandIn::Answer;

using test_support::k_account;
constexpr const char* k_shoot_day = "123e4567-e89b-12d3-a456-426614174000";
// The 128 bits of the UUID above in groups of five, written with the digits 0-9 and a-v. It starts
// with the bytes 12 and 3e, whose bits regroup as 00010, 01000 and 11111, or 2, 8 and 31: "28v".
// The id depends on the shoot day alone, so a later update or delete can work it out again without
// a stored mapping.
constexpr const char* k_event_id = "28v4apv8jc9d792m89j185q000";

TEST(ShootDayEventId, IsTheUuidInBase32HexWhateverItsWrittenForm) {
  for (const auto* form : {"123e4567-e89b-12d3-a456-426614174000", "123E4567-E89B-12D3-A456-426614174000",
                           "123e4567e89b12d3a456426614174000", "{123e4567-e89b-12d3-a456-426614174000}",
                           "urn:uuid:123e4567-e89b-12d3-a456-426614174000"})
    EXPECT_EQ(gc::google_event_id_for_shoot_day(form).value(), k_event_id) << form;
  EXPECT_EQ(gc::google_event_id_for_shoot_day("00000000-0000-0000-0000-000000000000").value(),
            "00000000000000000000000000");
  // 25 groups use up 125 bits. The last three bits are filled with two zeros, so 111 becomes
  // 11100, which is 28 or "s", and the id has 26 characters.
  EXPECT_EQ(gc::google_event_id_for_shoot_day("ffffffff-ffff-ffff-ffff-ffffffffffff").value(),
            "vvvvvvvvvvvvvvvvvvvvvvvvvs");
  // Spaces around the UUID are not trimmed, and the urn prefix counts only in lower case although
  // the hex digits may be in either case.
  for (const auto* bad : {" 123e4567-e89b-12d3-a456-426614174000", "123e4567-e89b-12d3-a456-426614174000 ",
                          "URN:UUID:123e4567-e89b-12d3-a456-426614174000", "", "123e4567-e89b-12d3-a456-42661417400g"})
    EXPECT_EQ(gc::google_event_id_for_shoot_day(bad).error().message(), "shoot day id is not a UUID") << bad;
}

TEST(ShootDayEventBody, CarriesTheFieldsInOrderWithOneKindOfMoment) {
  // The last member picks the key for both moments: true writes "date", false writes "dateTime",
  // and the other key is left out entirely.
  const gc::GoogleCalendarShootDayEvent all_day{k_shoot_day, "Spring portraits", "2026-03-02", "2026-03-03", true};
  EXPECT_EQ(gc::build_event_body(k_event_id, all_day).json(),
            R"({"id":"28v4apv8jc9d792m89j185q000","summary":"Spring portraits","start":{"date":"2026-03-02"},"end":{"date":"2026-03-03"},"status":"confirmed"})");
  const gc::GoogleCalendarShootDayEvent timed{k_shoot_day, "Retakes \"B\"", "2026-03-02T09:00:00+01:00",
                                              "2026-03-02T12:00:00+01:00", false};
  EXPECT_EQ(gc::build_event_body(k_event_id, timed).json(),
            R"({"id":"28v4apv8jc9d792m89j185q000","summary":"Retakes \"B\"","start":{"dateTime":"2026-03-02T09:00:00+01:00"},"end":{"dateTime":"2026-03-02T12:00:00+01:00"},"status":"confirmed"})");
  // Sent as given: a date-time under "date" when the interface says all day.
  const gc::GoogleCalendarShootDayEvent odd{k_shoot_day, "x", "2026-03-02T09:00:00Z", "2026-03-02T10:00:00Z", true};
  EXPECT_NE(gc::build_event_body(k_event_id, odd).json().find(R"("start":{"date":"2026-03-02T09:00:00Z"})"),
            std::string::npos);
}

// One refused answer and the message it must be turned into. The message matters beyond its
// wording, since the tests further down show that a missing scope, a rejected token and a taken id
// each lead to a different next step.
struct Refusal {
  std::string name;
  int status;
  std::string challenge;  // WWW-Authenticate, "" for none
  std::string body;
  std::string error;  // the classified error's message
};

// The scope challenge is looked at before the status, so a 401 carrying it is not taken for an
// expired token. A 403 counts as a missing scope only when its body names such a reason; a rate
// limit must not send the user to reconnect. Statuses without a message of their own quote the
// operation, the status and the body, or a fixed text when the body is not JSON.
const std::vector<Refusal> k_refusals = {
    {"ScopeChallengeWinsOverTheStatus", 401, R"(Bearer error="insufficient_scope")", "",
     "the stored Google grant is missing a scope this operation needs"},
    {"ChallengeWithAControlByteIsNotTrusted", 500, "Bearer error=\"insufficient_scope\"\x01", "{}",
     "shoot day event update failed (500 Internal Server Error): {}"},
    {"ForbiddenNamingAScopeReason", 403, "", R"({"error":{"status":"ACCESS_TOKEN_SCOPE_INSUFFICIENT"}})",
     "the stored Google grant is missing a scope this operation needs"},
    {"ForbiddenForAnotherReason", 403, "", R"({"error":{"errors":[{"reason":"rateLimitExceeded"}]}})",
     R"(shoot day event update failed (403 Forbidden): {"error":{"errors":[{"reason":"rateLimitExceeded"}]}})"},
    {"Unauthorized", 401, "", "", "Google API returned 401 Unauthorized"},
    {"Gone", 410, "", "", "the Google Calendar resource does not exist"},
    {"Taken", 409, "", "", "the Google Calendar resource id is already taken"},
    {"UnlistedStatusHtmlBody", 418, "", "<html>teapot</html>",
     "shoot day event update failed (418 I'm a teapot): <unparseable error body>"},
};

class WriteRefusals : public testing::TestWithParam<Refusal> {};

TEST_P(WriteRefusals, AreClassified) {
  http_client::Response response;
  response.status = GetParam().status;
  // With no challenge the header is left out altogether instead of being sent empty.
  if (!GetParam().challenge.empty()) response.headers = {{"www-authenticate", GetParam().challenge}};
  response.body = GetParam().body;
  EXPECT_EQ(gc::classify_write_error(response, "shoot day event update").message(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteRefusals, testing::ValuesIn(k_refusals),
                         [](const auto& info) { return info.param.name; });

// Adds a writable calendar to the stored account, so that upserts and deletes reach the event
// store unless a test scripts other answers. Commands go through the app as JSON arguments, and
// writes() then shows which requests they led to.
class ShootDayMirror : public testing::Test {
 protected:
  void SetUp() override {
    app_.store_account(k_account);
    app_.google().add_calendar(k_account, R"({"id":"shoots@group.calendar.google.com","accessRole":"owner"})");
  }

  // The event is spliced in as raw JSON, so a test can pass a malformed one or even a bare string.
  // The extra arguments continue an object already begun, hence the leading comma.
  std::string upsert(const std::string& event = std::string(R"({"shootDayId":")") + k_shoot_day +
                                                R"(","title":"Spring portraits","start":"2026-03-02","end":"2026-03-03","allDay":true})",
                     const std::string& calendar = "shoots@group.calendar.google.com") {
    return app_.call("google_calendar_upsert_shoot_day_event",
                     GoogleCalendarApp::calendar_args(k_account, R"(,"calendarId":")" + calendar +
                                                                     R"(","event":)" + event));
  }
  // Unlike upsert's event, the id is put in quotes here, so callers pass the plain text.
  std::string remove(const std::string& shoot_day = k_shoot_day) {
    return app_.call("google_calendar_delete_shoot_day_event",
                     GoogleCalendarApp::calendar_args(
                         k_account, R"(,"calendarId":"shoots@group.calendar.google.com","shootDayId":")" + shoot_day + "\""));
  }
  // "PUT 404, POST 200, ...": the writes the stand-in saw, with their answers
  // as scripted.
  std::string writes() {
    // Only the methods are joined, as in "PUT, POST". The log is not cleared between calls, so a
    // test with several commands sees the writes of all of them so far.
    std::string out;
    for (const auto& request : app_.google().requests())
      if (request.raw_path.find("/events") != std::string::npos && request.method != "GET")
        out += (out.empty() ? "" : ", ") + request.method;
    return out;
  }

  GoogleCalendarApp app_;
};

TEST_F(ShootDayMirror, InsertsThenUpdatesTheSameEventAndDeletesItOnce) {
  const std::string id = "resolved \"" + std::string(k_event_id) + "\"";
  EXPECT_EQ(upsert(), id);
  EXPECT_EQ(writes(), "PUT, POST") << "no event yet: the update finds none and the insert makes it";
  // The braces around the UUID change nothing in the event id, so this update finds the event made
  // above and no POST follows. The unknown member "extra" is ignored.
  EXPECT_EQ(upsert(std::string(R"({"shootDayId":"{)") + k_shoot_day +
                   R"(}","title":"Spring retakes","start":"2026-03-04T09:00:00Z","end":"2026-03-04T11:00:00Z","allDay":false,"extra":1})"),
            id);
  EXPECT_EQ(writes(), "PUT, POST, PUT");
  const auto stored = app_.google().events_of("shoots@group.calendar.google.com");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].find(R"("summary":"Spring retakes","start":{"dateTime":"2026-03-04T09:00:00Z"})"), std::string::npos)
      << stored[0];
  const auto sent = app_.google().requests().back();
  // The '@' of the calendar id is sent as %40, which is why the raw path is compared.
  EXPECT_EQ(sent.raw_path, "/calendar/v3/calendars/shoots%40group.calendar.google.com/events/" + std::string(k_event_id));

  EXPECT_EQ(remove(), "resolved null");
  EXPECT_EQ(remove(), "resolved null") << "an event already deleted (410) counts as deleted";
  EXPECT_TRUE(app_.google().events_of("shoots@group.calendar.google.com").empty());
}

// A run of scripted answers with the outcome and the writes it must lead to. The writes column
// also shows where the sequence stops.
struct Sequence {
  std::string name;
  std::vector<int> answers;  // the statuses of the scripted writes, in order
  std::string outcome;
  std::string writes;
};

// An update that finds nothing is followed by an insert. If the insert answers 409, another writer
// has made the event in the meantime, and one more update is sent; its 404 is final, so a call
// makes three writes at the most. A 409 to the first update is not followed by anything.
const std::vector<Sequence> k_sequences = {
    {"UpdateFound", {200}, std::string("resolved \"") + k_event_id + "\"", "PUT"},
    {"UpdateMissingInsertMade", {404, 200}, std::string("resolved \"") + k_event_id + "\"", "PUT, POST"},
    {"InsertLostTheRaceThenUpdated", {404, 409, 200}, std::string("resolved \"") + k_event_id + "\"", "PUT, POST, PUT"},
    {"InsertLostTheRaceAndTheEventWentAway", {404, 409, 404},
     R"(rejected {"code":"internal","message":"the Google Calendar resource does not exist"})", "PUT, POST, PUT"},
    {"InsertIntoAMissingCalendar", {404, 410},
     R"(rejected {"code":"internal","message":"the Google Calendar resource does not exist"})", "PUT, POST"},
    {"UpdateTaken", {409}, R"(rejected {"code":"internal","message":"the Google Calendar resource id is already taken"})", "PUT"},
    {"UpdateFailsPlainly", {500},
     R"(rejected {"code":"internal","message":"shoot day event update failed (500 Internal Server Error): {\"error\":\"x\"}"})", "PUT"},
};

// ShootDayMirror is already a testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UpsertSequences : public ShootDayMirror, public testing::WithParamInterface<Sequence> {};

TEST_P(UpsertSequences, EndAsTheAnswersSay) {
  // The body is the same for success and failure and holds no event id, so the id in a "resolved"
  // outcome is the computed one and not one read from the answer.
  for (const int status : GetParam().answers) app_.google().script_api({status, R"({"error":"x"})", "application/json", {}, {}});
  EXPECT_EQ(upsert(), GetParam().outcome);
  EXPECT_EQ(writes(), GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(Cases, UpsertSequences, testing::ValuesIn(k_sequences),
                         [](const auto& info) { return info.param.name; });

TEST_F(ShootDayMirror, AMissingScopeIsNotRetriedAndTwoRejectedTokensMarkTheAccount) {
  // A new token would have the same scopes, so this 401 ends the call after one PUT, and the token
  // count stays at 1. The account keeps its refresh token, and the next call can still reach the
  // calendar.
  app_.google().script_api({401, "", "application/json", {}, {{"WWW-Authenticate", R"(Bearer error="insufficient_scope")"}}});
  EXPECT_EQ(upsert(),
            R"(rejected {"code":"calendar_reauthorize_required","message":"the stored Google grant is missing a scope this operation needs"})");
  EXPECT_EQ(app_.google().requests_to("/token").size(), 1u);

  // The first rejection leads to a refresh and a second PUT; when that is rejected too, the grant
  // itself is taken to be dead. Together with the PUT above this makes three writes.
  app_.google().reject_next_api_calls(2);
  EXPECT_EQ(upsert(),
            R"(rejected {"code":"calendar_reauthorize_required","message":"Google rejected a freshly refreshed token; reconnect required"})");
  EXPECT_EQ(writes(), "PUT, PUT, PUT");
  // The account's record stays in the store, and only its refresh token is removed.
  EXPECT_EQ(app_.state().account_store.load(k_account).value()->refresh_token, std::nullopt);
}

TEST_F(ShootDayMirror, AnAccountConnectedForReadingCannotWrite) {
  // The calendar and the event are the kind that k_account could write, so the refusal comes from
  // this account's own stored scopes.
  app_.store_account("reader-1", std::string("openid email ") + GoogleStandIn::k_scope_read);
  EXPECT_EQ(app_.call("google_calendar_upsert_shoot_day_event",
                      GoogleCalendarApp::calendar_args(
                          "reader-1", std::string(R"(,"calendarId":"shoots@group.calendar.google.com","event":{"shootDayId":")") +
                                          k_shoot_day + R"(","title":"t","start":"a","end":"b","allDay":true})")),
            R"(rejected {"code":"calendar_reauthorize_required","message":"the stored Google grant is missing a scope this operation needs"})");
}

// A calendar id that would not stay one path segment of its own is refused
// before any request (the token's included); a slash inside one is encoded.
TEST_F(ShootDayMirror, CalendarIdsOutsideOnePathSegmentAreRefusedBeforeAnyRequest) {
  const std::string refused = R"(rejected {"code":"internal","message":"invalid Google calendar id"})";
  // Percent-encoding cannot keep these in place: '.' is an unreserved character and stays as it
  // is, so "." and ".." would be read as steps in the path, and an empty id would leave no segment
  // between the slashes.
  for (const std::string calendar : {"", ".", ".."}) {
    EXPECT_EQ(upsert(std::string(R"({"shootDayId":")") + k_shoot_day +
                         R"(","title":"t","start":"2026-03-02","end":"2026-03-03","allDay":true})",
                     calendar),
              refused)
        << calendar;
    EXPECT_EQ(app_.call("google_calendar_delete_shoot_day_event",
                        GoogleCalendarApp::calendar_args(k_account, R"(,"calendarId":")" + calendar +
                                                                        R"(","shootDayId":")" + k_shoot_day + "\"")),
              refused)
        << calendar;
  }
  EXPECT_TRUE(app_.google().requests().empty());

  // The operations refuse it themselves: nothing listens at these endpoints.
  const http_client::Client client;
  // If an operation tried to send anything, the result would be a connection error and not the
  // message expected below.
  const auto nowhere =
      gc::GoogleEndpoints::all_at("http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()));
  const gc::GoogleCalendarShootDayEvent event{k_shoot_day, "t", "2026-03-02", "2026-03-03", true};
  // Generic because the three calls below may return different result types. A success yields a
  // text of its own, so it fails the comparison instead of reading an error that is not there.
  const auto refusal = [](const auto& result) { return result ? std::string("not refused") : result.error().message(); };
  EXPECT_EQ(refusal(gc::upsert_shoot_day_event(nowhere, client, "token", "..", event)), "invalid Google calendar id");
  EXPECT_EQ(refusal(gc::delete_shoot_day_event(nowhere, client, "token", ".", k_shoot_day)),
            "invalid Google calendar id");
  EXPECT_EQ(refusal(gc::shoot_day_event_url(nowhere, "..", k_event_id)), "invalid Google calendar id");
  // With its slashes encoded the whole id is one segment, so the dots inside it are no longer a
  // path step and the id is accepted.
  EXPECT_EQ(gc::shoot_day_event_url(nowhere, "a/../b", k_event_id).value(),
            nowhere.api_base + "/calendar/v3/calendars/a%2F..%2Fb/events/" + k_event_id);

  (void)upsert(std::string(R"({"shootDayId":")") + k_shoot_day +
                   R"(","title":"t","start":"2026-03-02","end":"2026-03-03","allDay":true})",
               "team/shoots");
  // Without a write the loop below would have no event request to check and would pass for
  // nothing. The outcome of the upsert itself does not matter here.
  ASSERT_FALSE(writes().empty());
  for (const auto& request : app_.google().requests())
    if (request.path != "/token")
      EXPECT_TRUE(request.raw_path.starts_with("/calendar/v3/calendars/team%2Fshoots/events")) << request.raw_path;
}

TEST_F(ShootDayMirror, DeleteOutcomes) {
  // An event that is already gone is what a delete wants, so 404 and 410 both resolve; other
  // refusals, such as the 409, are still reported.
  for (const auto& [status, outcome] :
       {std::pair{404, "resolved null"}, std::pair{410, "resolved null"},
        std::pair{409, R"(rejected {"code":"internal","message":"the Google Calendar resource id is already taken"})"}}) {
    app_.google().script_api({status, "{}", "application/json", {}, {}});
    EXPECT_EQ(remove(), outcome) << status;
  }
  EXPECT_EQ(remove("URN:UUID:123e4567-e89b-12d3-a456-426614174000"),
            R"(rejected {"code":"internal","message":"shoot day id is not a UUID"})");
  EXPECT_EQ(writes(), "DELETE, DELETE, DELETE") << "an id that is no UUID sends nothing";
}

TEST_F(ShootDayMirror, TheEventArgumentIsReadStrictly) {
  // In turn: a missing member, a null one, a flag given as text, and a value that is no object.
  // Unknown members are not among these, since an earlier test sends one and succeeds.
  for (const auto* event : {R"({"title":"t","start":"a","end":"b","allDay":true})",
                            R"({"shootDayId":null,"title":"t","start":"a","end":"b","allDay":true})",
                            R"({"shootDayId":"x","title":"t","start":"a","end":"b","allDay":"yes"})", R"("text")"}) {
    const auto outcome = upsert(event);
    // The rejection is a plain JSON string here, not an object with code and message, because the
    // arguments fail before the command itself runs. Only its start is compared, as the rest
    // depends on what was wrong.
    EXPECT_TRUE(outcome.starts_with("rejected \"invalid args `event` for command")) << outcome;
  }
  EXPECT_TRUE(app_.google().requests().empty()) << "refused before any work";
}

}  // namespace
