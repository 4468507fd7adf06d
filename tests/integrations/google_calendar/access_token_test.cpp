// Access tokens against the Google stand-in: the cache's 300-second rule,
// refreshes and their failures, the reconnect marking and the 401 retry.
#include "integrations/google_calendar/access_token.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/google_calendar_fixture.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "support/loopback_server.hpp"

namespace {

namespace gc = integrations::google_calendar;
using namespace std::chrono_literals;
using test_support::GoogleStandIn;

using test_support::k_account;
const gc::ClientCredentials k_client{GoogleStandIn::k_client_id, GoogleStandIn::k_client_secret};

std::string describe(const errors::CommandError& error) {
  return std::string(errors::code_json_text(error.code)) + " " + error.message;
}

class AccessTokens : public testing::Test {
 protected:
  void SetUp() override { refresh_token_ = store_account(k_account); }

  std::string store_account(const std::string& id) {
    auto token = app_.google().issue_refresh_token(id, GoogleStandIn::k_scope_read);
    store_credential(id, token);
    return token;
  }
  // Writes the entry and then lists the id, appending it only if absent, so a test can call this
  // again to replace the credential without doubling the index. Passing nullopt stores an account
  // without a refresh token, the state that needs a reconnect. A failed ASSERT leaves only this
  // helper; the test goes on.
  void store_credential(const std::string& id, std::optional<std::string> token) {
    const auto& store = app_.state().account_store;
    ASSERT_TRUE(store.write_entry({id, "ada@example.com", std::move(token), {GoogleStandIn::k_scope_read}}));
    auto index = store.read_index().value();
    if (std::find(index.begin(), index.end(), id) == index.end()) index.push_back(id);
    ASSERT_TRUE(store.write_index(index));
  }
  std::optional<std::string> stored_refresh_token() {
    return app_.state().account_store.load(k_account).value()->refresh_token;
  }
  std::size_t refreshes() { return app_.google().requests_to("/token").size(); }

  test_support::GoogleCalendarApp app_;
  std::string refresh_token_;
};

TEST(TokenFreshness, NeedsStrictlyMoreThan300SecondsLeft) {
  const auto now = gc::MonotonicClock::now();
  // Expiries are built from one fixed now, so the boundary can be tested to the nanosecond:
  // exactly 300 seconds left already counts as stale.
  const auto token = [&](auto left) { return gc::CachedToken{"t", now + left}; };
  EXPECT_FALSE(gc::is_fresh(token(300s), now));
  EXPECT_TRUE(gc::is_fresh(token(300s + 1ns), now));
  EXPECT_FALSE(gc::is_fresh(token(0s), now));
  EXPECT_FALSE(gc::is_fresh(token(-10s), now));
  EXPECT_EQ(gc::expiry_after(now, 300) - now, 300s);
  EXPECT_GT(gc::expiry_after(now, UINT64_MAX), now) << "a lifetime too long for the clock is cut, not wrapped";
}

TEST_F(AccessTokens, AFreshTokenIsHandedOutWithoutARequest) {
  const auto first = gc::get_valid_access_token(app_.state(), k_account, k_client);
  ASSERT_TRUE(first) << describe(first.error());
  const auto second = gc::get_valid_access_token(app_.state(), k_account, k_client);
  EXPECT_EQ(second.value(), first.value());
  ASSERT_EQ(refreshes(), 1u);
  const auto sent = app_.google().requests_to("/token")[0];
  // The body is compared as text, which fixes the field order and the percent-encoding of the
  // refresh token. The client's id and secret travel in this form, and the Authorization header
  // stays empty.
  EXPECT_EQ(sent.body, "client_id=" + std::string("4711-standin.apps.googleusercontent.com") +
                           "&client_secret=GOCSPX-standin-client-secret&refresh_token=" +
                           gc::percent_encode(refresh_token_) + "&grant_type=refresh_token");
  EXPECT_EQ(sent.authorization, "");
}

TEST_F(AccessTokens, ATokenLivingAtMost300SecondsIsRefreshedEveryTime) {
  for (const std::uint64_t life : {300u, 0u}) {
    app_.google().set_refresh_expires_in(life);
    // The count runs on across both rounds, so each round compares with its own start. With 300
    // seconds left the token from the first call is already too old for the second, which makes
    // two requests per round.
    const auto before = refreshes();
    const auto a = gc::get_valid_access_token(app_.state(), k_account, k_client);
    const auto b = gc::get_valid_access_token(app_.state(), k_account, k_client);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.value(), b.value());
    EXPECT_EQ(refreshes(), before + 2) << life;
  }
}

TEST_F(AccessTokens, WithoutARefreshTokenNothingIsSentAndTheCacheIsCleared) {
  store_credential(k_account, std::nullopt);
  // A lifetime of 0 makes the cached token stale, so the call has to go on to the stored account,
  // finds no refresh token there and must also clear this entry.
  app_.state().token_cache.store_for(k_account, "stale", 0);
  const auto token = gc::get_valid_access_token(app_.state(), k_account, k_client);
  EXPECT_EQ(describe(token.error()),
            "calendar_reauthorize_required Google refresh token is no longer valid; reconnect required");
  EXPECT_EQ(refreshes(), 0u);
  EXPECT_EQ(app_.state().token_cache.lookup(k_account), std::nullopt);
}

TEST_F(AccessTokens, AnUnknownAccountIsNotConnected) {
  const auto token = gc::get_valid_access_token(app_.state(), "someone-else", k_client);
  EXPECT_EQ(describe(token.error()), "calendar_not_connected Google Calendar is not connected");
}

// One refused or unusable answer of the token endpoint, with the error the caller should see.
// marks says whether the account loses its stored refresh token and cached access token.
struct RefreshFailure {
  std::string name;
  int status;
  std::string body;
  std::string error;  // code and message; "$TOKEN" stands for the token URL
  bool marks;
};

// Only invalid_grant means the refresh token itself is dead, whether it comes as JSON or inside
// plain text; every other row keeps the account. JSON error bodies are quoted in the message with
// selected fields only, so "code" is left out, and an error body that does not parse is replaced
// by a fixed text. The last body is one byte over the bound of 1048576 and fails as a body error
// rather than a decode error.
const std::vector<RefreshFailure> k_refresh_failures = {
    {"InvalidGrant", 400, R"({"error":"invalid_grant","error_description":"Token has been expired or revoked."})",
     "calendar_reauthorize_required Google refresh token is no longer valid; reconnect required", true},
    {"InvalidGrantInPlainText", 400, "the grant was refused: invalid_grant (see docs)",
     "calendar_reauthorize_required Google refresh token is no longer valid; reconnect required", true},
    {"InvalidClient", 400, R"({"error_description":"Unauthorized","error":"invalid_client"})",
     R"(internal token refresh failed (400 Bad Request): {"error":"invalid_client","error_description":"Unauthorized"})",
     false},
    {"UnauthorizedClientLeavesOutTheCode", 401, R"({"error":"unauthorized_client","code":"c-123"})",
     R"(internal token refresh failed (401 Unauthorized): {"error":"unauthorized_client"})", false},
    {"HtmlBody", 500, "<html>upstream</html>",
     "internal token refresh failed (500 Internal Server Error): <unparseable error body>", false},
    {"EmptyBodyOfAnUnlistedStatus", 599, "",
     "internal token refresh failed (599 <unknown status code>): <unparseable error body>", false},
    {"SuccessWithoutExpiry", 200, R"({"access_token":"ya29.partial"})", "internal decode error for $TOKEN", false},
    // The token endpoint answers with a few kilobytes; a megabyte more is not read.
    {"AnswerPastItsBound", 200, std::string(1024 * 1024 + 1, ' '),
     "network_unavailable body error (response body exceeds 1048576 bytes) for $TOKEN", false},
};

// AccessTokens is already a testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class RefreshFailures : public AccessTokens, public testing::WithParamInterface<RefreshFailure> {};
TEST_P(RefreshFailures, FailAndMarkOnlyForInvalidGrant) {
  // Ten seconds is below the 300-second margin, so the call goes to the endpoint, while the entry
  // stays in the cache and shows afterwards whether the failure removed it.
  app_.state().token_cache.store_for(k_account, "old", 10);
  app_.google().script_refresh({GetParam().status, GetParam().body, "application/json", {}});
  const auto token = gc::get_valid_access_token(app_.state(), k_account, k_client);
  auto expected = GetParam().error;
  if (const auto at = expected.find("$TOKEN"); at != std::string::npos)
    expected.replace(at, 6, app_.google().base_url() + "/token");
  EXPECT_EQ(describe(token.error()), expected);
  EXPECT_EQ(stored_refresh_token(), GetParam().marks ? std::nullopt : std::optional(refresh_token_));
  const auto cached = app_.state().token_cache.lookup(k_account);
  if (GetParam().marks)
    EXPECT_EQ(cached, std::nullopt);
  else
    EXPECT_EQ(cached.value().access_token, "old") << "other failures leave the cache as it was";
}
INSTANTIATE_TEST_SUITE_P(Cases, RefreshFailures, testing::ValuesIn(k_refresh_failures),
                         [](const auto& info) { return info.param.name; });

TEST_F(AccessTokens, ARefreshTokenInTheAnswerDoesNotReplaceTheStoredOne) {
  app_.google().script_refresh(
      {200, R"({"access_token":"ya29.new","expires_in":3599,"refresh_token":"1//rotated"})", "application/json", {}});
  EXPECT_EQ(gc::get_valid_access_token(app_.state(), k_account, k_client).value(), "ya29.new");
  EXPECT_EQ(stored_refresh_token(), refresh_token_);
}

TEST_F(AccessTokens, AnAccountDisconnectedDuringTheRefreshGetsNoToken) {
  auto& store = app_.state().account_store;
  // The callback empties the index while the refresh is under way. The account's entry is still in
  // the store, so the error shows that the index is checked again after the answer arrives, before
  // the token is cached or handed out.
  app_.google().script_refresh({200, R"({"access_token":"ya29.late","expires_in":3599})", "application/json",
                                [&] { ASSERT_TRUE(store.write_index({})); }});
  EXPECT_EQ(describe(gc::get_valid_access_token(app_.state(), k_account, k_client).error()),
            "calendar_not_connected Google Calendar is not connected");
  EXPECT_EQ(app_.state().token_cache.lookup(k_account), std::nullopt);
}

TEST_F(AccessTokens, AMarkRacingTheRefreshAlsoDropsTheToken) {
  auto& store = app_.state().account_store;
  // The account is marked while its refresh is under way, with the refresh token in use passed
  // along. The caller gets the not-connected error, not the reconnect one, and the new access
  // token is dropped.
  app_.google().script_refresh({200, R"({"access_token":"ya29.late","expires_in":3599})", "application/json",
                                [&] { ASSERT_TRUE(store.mark_needs_reauthorize(k_account, refresh_token_)); }});
  EXPECT_EQ(describe(gc::force_refresh_access_token(app_.state(), k_account, k_client).error()),
            "calendar_not_connected Google Calendar is not connected");
}

TEST_F(AccessTokens, ATokenEndpointThatCannotBeReachedIsANetworkError) {
  // A state of its own, since app_ points at a running server. The expected text asks for the
  // closed port again, so closed_loopback_port has to give the same number on each call.
  gc::GoogleCalendarState state(gc::GoogleEndpoints::all_at("http://127.0.0.1:" +
                                                            std::to_string(test_support::closed_loopback_port())),
                                1s, std::make_shared<platform::MemoryKeychain>());
  ASSERT_TRUE(state.account_store.write_entry({k_account, "", "1//x", {}}));
  ASSERT_TRUE(state.account_store.write_index({k_account}));
  EXPECT_EQ(describe(gc::get_valid_access_token(state, k_account, k_client).error()),
            "network_unavailable connect error for http://127.0.0.1:" +
                std::to_string(test_support::closed_loopback_port()) + "/token");
}

// Google work as the calendar commands do it: one API request with the token.
class TokenRetry : public AccessTokens {
 protected:
  // The base SetUp stores the account first. Only the calendar list path gets a handler here, so
  // the unknown path used further down answers 404.
  void SetUp() override {
    AccessTokens::SetUp();
    app_.google().on_api("GET", "/calendar/v3/users/me/calendarList",
                         [](const GoogleStandIn::Request&, std::string_view) {
                           return GoogleStandIn::Answer{200, R"({"items":[]})", "application/json", {}};
                         });
  }

  // Builds the work that with_token_retry runs with a token it supplies. runs is counted before
  // the request, so rejected attempts count too; the caller's integer must outlive the returned
  // function, which keeps the pointer.
  gc::TokenOperation<int> list_calendars(int* runs, std::string path = "/calendar/v3/users/me/calendarList") {
    return [this, runs, path](const std::string& token) -> base::Result<int, errors::GoogleCalendarError> {
      ++*runs;
      http_client::Request request;
      request.url = app_.google().base_url() + path;
      request.headers = {{"Authorization", "Bearer " + token}};
      const auto response = http_client::api().send(request);
      if (!response) return base::fail(errors::GoogleCalendarError::network("no answer"));
      // Unauthorized is the kind that triggers the forced refresh and the second run. NotFound
      // ends the work, and other statuses come back as the plain result.
      if (response.value().status == 401)
        return base::fail(errors::GoogleCalendarError{errors::GoogleCalendarErrorKind::Unauthorized, {}});
      if (response.value().status == 404)
        return base::fail(errors::GoogleCalendarError{errors::GoogleCalendarErrorKind::NotFound, {}});
      return response.value().status;
    };
  }
};

TEST_F(TokenRetry, ARejectedTokenIsRefreshedOnceAndTheWorkRunsAgain) {
  // With 3599 seconds left this token is fresh and goes out without a refresh, but the server
  // never issued it. The first run gets 401, one refresh follows, and the second run returns 200.
  app_.state().token_cache.store_for(k_account, "ya29.not-issued-here", 3599);
  int runs = 0;
  const auto result = gc::with_token_retry<int>(app_.state(), k_account, k_client, list_calendars(&runs));
  ASSERT_TRUE(result) << describe(result.error());
  EXPECT_EQ(result.value(), 200);
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_NE(app_.state().token_cache.lookup(k_account).value().access_token, "ya29.not-issued-here");
}

TEST_F(TokenRetry, ASecondRejectionMarksTheAccount) {
  // Both runs are rejected, although the second uses a token just refreshed. That ends the
  // retries: the stored refresh token is dropped and the cache cleared, so the account needs a
  // reconnect.
  app_.google().reject_next_api_calls(2);
  int runs = 0;
  const auto result = gc::with_token_retry<int>(app_.state(), k_account, k_client, list_calendars(&runs));
  EXPECT_EQ(describe(result.error()),
            "calendar_reauthorize_required Google rejected a freshly refreshed token; reconnect required");
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(refreshes(), 2u) << "the first token and the one forced refresh";
  EXPECT_EQ(stored_refresh_token(), std::nullopt);
  EXPECT_EQ(app_.state().token_cache.lookup(k_account), std::nullopt);
}

TEST_F(TokenRetry, OtherFailuresAreNotRetried) {
  int runs = 0;
  const auto result =
      gc::with_token_retry<int>(app_.state(), k_account, k_client, list_calendars(&runs, "/calendar/v3/unknown"));
  EXPECT_EQ(describe(result.error()), "internal the Google Calendar resource does not exist");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(refreshes(), 1u);
}

}  // namespace
