// The product's own calendar against the Google stand-in: which listed
// calendar is reused, what a creation answers, and the token retry.
#include "integrations/google_calendar/product_calendar.hpp"

#include <gtest/gtest.h>

#include "integrations/google_calendar/google_calendar_fixture.hpp"

namespace {

using test_support::GoogleCalendarApp;
using test_support::GoogleStandIn;
using Answer = GoogleStandIn::Answer;

using test_support::k_account;
// backgroundColor is null because a creation's answer carries no colour. The same calendar read
// back from the listing has one, so this text fits only the call that creates it.
const std::string k_created =
    R"(resolved {"id":"lumenfold-1@group.calendar.google.com","summary":"Lumenfold","primary":false,"backgroundColor":null,"summaryOverride":null})";

class ProductCalendar : public testing::Test {
 protected:
  void SetUp() override { app_.store_account(k_account); }
  std::string create(const std::string& account = k_account) {
    return app_.call("google_calendar_create_lumenfold_calendar", GoogleCalendarApp::calendar_args(account));
  }
  std::size_t creations() { return app_.google().requests_to("/calendar/v3/calendars").size(); }
  std::size_t listings() { return app_.google().requests_to("/calendar/v3/users/me/calendarList").size(); }

  GoogleCalendarApp app_;
};

TEST_F(ProductCalendar, AWritableCalendarOfTheNameIsReusedAsListed) {
  // Three calendars carry the name. The first is passed over as read-only, the second is taken as
  // the first writable one, and the later owner role is not preferred to it. The match is on
  // summary; summaryOverride says "Shoots" and is merely handed on.
  app_.google().add_calendar(k_account, R"({"id":"reader@group","summary":"Lumenfold","accessRole":"reader"})");
  app_.google().add_calendar(
      k_account,
      R"({"id":"mine@group","summary":"Lumenfold","summaryOverride":"Shoots","backgroundColor":"#7bd148","accessRole":"writer","primary":false})");
  app_.google().add_calendar(k_account, R"({"id":"second@group","summary":"Lumenfold","accessRole":"owner"})");
  EXPECT_EQ(create(),
            R"(resolved {"id":"mine@group","summary":"Lumenfold","primary":false,"backgroundColor":"#7bd148","summaryOverride":"Shoots"})");
  EXPECT_EQ(creations(), 0u);
}

TEST_F(ProductCalendar, NearNamesAndReadOnlyCalendarsAreNotReused) {
  // Each item misses by one thing: the role, the letter case, a trailing space, a name found only
  // in summaryOverride, and no summary at all. None may stop the single POST checked below.
  for (const auto* item : {R"({"id":"a","summary":"Lumenfold","accessRole":"reader"})",
                           R"({"id":"b","summary":"lumenfold","accessRole":"owner"})",
                           R"({"id":"c","summary":"Lumenfold ","accessRole":"owner"})",
                           R"({"id":"d","summary":"Shoots","summaryOverride":"Lumenfold","accessRole":"owner"})",
                           R"({"id":"e","accessRole":"owner"})"})
    app_.google().add_calendar(k_account, item);
  EXPECT_EQ(create(), k_created);
  const auto posted = app_.google().requests_to("/calendar/v3/calendars");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].body, R"({"summary":"Lumenfold"})");
  EXPECT_TRUE(posted[0].authorization.starts_with("Bearer "));
}

TEST_F(ProductCalendar, IsCreatedOnceAndFoundAgainOnALaterPage) {
  // With two calendars a page, a and b fill the first page, c and d the second, and the created
  // one lands on the third. A search that stopped earlier would create a second calendar.
  app_.google().set_page_sizes(2, 250);
  for (const auto* id : {"a", "b", "c", "d"})
    app_.google().add_calendar(k_account, std::string(R"({"id":")") + id + R"(","summary":"Other","accessRole":"owner"})");
  EXPECT_EQ(create(), k_created);
  const auto again = create();
  EXPECT_EQ(again,
            R"(resolved {"id":"lumenfold-1@group.calendar.google.com","summary":"Lumenfold","primary":false,"backgroundColor":"#9fe1e7","summaryOverride":null})");
  EXPECT_EQ(creations(), 1u) << "the calendar on the third page is reused, not created anew";
}

TEST_F(ProductCalendar, ACreationAnswerWithoutSummaryIsNamedAfterTheProduct) {
  // The account has no calendars, so the listing finds nothing and the call reaches this handler.
  app_.google().on_api("POST", "/calendar/v3/calendars", [](const auto&, std::string_view) {
    return Answer{200, R"({"kind":"calendar#calendar","id":"new@group"})", "application/json", {}, {}};
  });
  EXPECT_EQ(create(),
            R"(resolved {"id":"new@group","summary":"Lumenfold","primary":false,"backgroundColor":null,"summaryOverride":null})");
}

TEST_F(ProductCalendar, ARejectedCreationStartsAgainFromTheListing) {
  int posts = 0;
  app_.google().on_api("POST", "/calendar/v3/calendars", [&](const auto&, std::string_view) {
    // The 401 leads to a fresh token and a new run of the whole operation, which is why two
    // listings and two token requests are counted below. Repeating the POST alone would leave the
    // listings at one.
    if (++posts == 1) return Answer{401, R"({"error":{"code":401}})", "application/json", {}, {}};
    return Answer{200, R"({"id":"new@group","summary":"Lumenfold"})", "application/json", {}, {}};
  });
  EXPECT_EQ(create(),
            R"(resolved {"id":"new@group","summary":"Lumenfold","primary":false,"backgroundColor":null,"summaryOverride":null})");
  EXPECT_EQ(listings(), 2u);
  EXPECT_EQ(posts, 2);
  EXPECT_EQ(app_.google().requests_to("/token").size(), 2u);
}

TEST_F(ProductCalendar, CreationFailures) {
  // This account's grant holds the read scope but no write scope. Its refusal has a code of its
  // own, unlike the "internal" of the failures below.
  app_.store_account("reader-1", std::string("openid email ") + GoogleStandIn::k_scope_read);
  EXPECT_EQ(create("reader-1"),
            R"(rejected {"code":"calendar_reauthorize_required","message":"the stored Google grant is missing a scope this operation needs"})");

  for (const auto& [answer, outcome] : {
           std::pair{Answer{409, "{}", "application/json", {}, {}},
                     std::string(R"(rejected {"code":"internal","message":"the Google Calendar resource id is already taken"})")},
           std::pair{Answer{500, R"({"error":{"message":"backend","refresh_token":"1//x"}})", "application/json", {}, {}},
                     std::string(R"(rejected {"code":"internal","message":"calendar create failed (500 Internal Server Error): {\"error\":{\"message\":\"backend\"}}"})")},
           std::pair{Answer{200, R"({"summary":"Lumenfold"})", "application/json", {}, {}},
                     std::string(R"(rejected {"code":"internal","message":"decode error"})")},
       }) {
    // Scripted answers are used up in order, so the empty listing has to be queued before the
    // answer meant for the POST. In the 500 row the refresh_token member is dropped from the
    // quoted body; in the 200 row there is no id, and the answer cannot be decoded.
    app_.google().script_api({200, R"({"items":[]})", "application/json", {}, {}});
    app_.google().script_api(answer);
    EXPECT_EQ(create(), outcome);
  }
}

}  // namespace
