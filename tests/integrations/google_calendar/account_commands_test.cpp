// Connecting, listing and disconnecting Google accounts through the commands,
// with the Google stand-in as the other side and a fake browser.
#include "integrations/google_calendar/account_commands.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <span>
#include <thread>

#include "integrations/google_calendar/access_token.hpp"
#include "integrations/google_calendar/google_calendar_fixture.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "integrations/google_calendar/revocation.hpp"
#include "logging/log_capture.hpp"
#include "runtime/idle.hpp"

namespace {

namespace gc = integrations::google_calendar;
using namespace std::chrono_literals;
using test_support::GoogleStandIn;
using Consent = GoogleStandIn::Consent;

constexpr const char* k_sub = "109876543210";
const std::string k_account_json =
    R"({"accountId":"109876543210","accountEmail":"ada@example.com","needsReauthorize":false,"mirrorAccess":true})";

// Revocations run after the command has answered, so a test must wait here before it counts them;
// a check that nothing was revoked would otherwise pass too early. The 15 seconds leave room for a
// revocation that runs into its own five-second limit.
void wait_for_background_work() { ASSERT_TRUE(runtime::wait_until_idle(std::chrono::steady_clock::now() + 15s)); }

std::vector<std::string> revoked_tokens(GoogleStandIn& google) {
  std::vector<std::string> tokens;
  for (const auto& request : google.requests_to("/revoke")) tokens.push_back(request.params.at("token"));
  return tokens;
}

std::string id_token_for(const std::string& sub) {
  const nlohmann::json claims{{"sub", sub}, {"email", sub + "@example.com"}};
  std::string raw = claims.dump();
  return "h." + gc::base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size())) + ".s";
}

const std::string k_all_scopes = std::string("openid email ") + GoogleStandIn::k_scope_read + " " +
                                 GoogleStandIn::k_scope_events + " " + GoogleStandIn::k_scope_app_created;

class AccountCommands : public testing::Test {
 protected:
  // Puts an account straight into the store, without a sign-in, in the order of the calls. It gets
  // the read scope only, so it lists with mirrorAccess false; without a refresh token it counts as
  // needing a reconnect. An id already listed keeps its place.
  void store_account(const std::string& id, std::optional<std::string> refresh_token) {
    const auto& store = app_.state().account_store;
    ASSERT_TRUE(store.write_entry({id, id + "@example.com", std::move(refresh_token), {GoogleStandIn::k_scope_read}}));
    auto index = store.read_index().value();
    if (std::find(index.begin(), index.end(), id) == index.end()) index.push_back(id);
    ASSERT_TRUE(store.write_index(index));
  }
  std::vector<std::string> index() { return app_.state().account_store.read_index().value(); }

  test_support::GoogleCalendarApp app_;
};

TEST_F(AccountCommands, ConnectSignsInStoresTheAccountAndCachesItsToken) {
  EXPECT_EQ(app_.connect("mirror"), "resolved " + k_account_json);

  const auto authorize = app_.google().requests_to("/o/oauth2/v2/auth");
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_EQ(authorize[0].params.at("include_granted_scopes"), "true");
  EXPECT_FALSE(authorize[0].params.contains("login_hint"));
  const auto token = app_.google().requests_to("/token");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].params.at("grant_type"), "authorization_code");
  // OAuth requires the exchange to repeat the redirect address of the authorization request.
  EXPECT_EQ(token[0].params.at("redirect_uri"), authorize[0].params.at("redirect_uri"));

  EXPECT_EQ(index(), std::vector<std::string>{k_sub});
  const auto stored = app_.state().account_store.load(k_sub).value().value();
  EXPECT_TRUE(stored.refresh_token.has_value());
  EXPECT_EQ(stored.granted_scopes.size(), 5u);
  // The token from the exchange is cached at once, so the first calendar request can use it
  // without a refresh.
  EXPECT_TRUE(app_.state().token_cache.lookup(k_sub).has_value());
  EXPECT_EQ(app_.call("google_calendar_accounts", "{}"), "resolved [" + k_account_json + "]");
}

TEST_F(AccountCommands, ReadAccessAsksForTheReadScopeOnly) {
  // The extra text starts with a comma because connect splices it into its JSON arguments.
  EXPECT_EQ(app_.connect("read", R"(,"loginHint":"109876543210")"),
            R"(resolved {"accountId":"109876543210","accountEmail":"ada@example.com","needsReauthorize":false,"mirrorAccess":false})");
  const auto authorize = app_.google().requests_to("/o/oauth2/v2/auth");
  ASSERT_EQ(authorize.size(), 1u);
  EXPECT_EQ(authorize[0].params.at("scope"), std::string("openid email ") + GoogleStandIn::k_scope_read);
  EXPECT_EQ(authorize[0].params.at("login_hint"), k_sub);
  // Earlier grants are asked for only with mirror access; a read sign-in leaves the parameter out.
  EXPECT_FALSE(authorize[0].params.contains("include_granted_scopes"));
}

TEST_F(AccountCommands, AnUnknownAccessIsRefusedBeforeTheCommandRuns) {
  const auto answer = app_.connect("write");
  EXPECT_NE(answer.find("unknown variant `write`, expected `read` or `mirror`"), std::string::npos) << answer;
  // The access word fails while the arguments are decoded, so Google sees no request, not even for
  // the consent screen.
  EXPECT_TRUE(app_.google().requests().empty());
}

struct SignInCase {
  std::string name;
  Consent::Answer answer;
  std::string error;
  std::string expected;
};

// access_denied gets the code cancelled, so a dismissed screen can be told from a failure; another
// OAuth error is quoted in an internal error. The forged state carries no OAuth error and is
// caught by comparing the state value.
const std::vector<SignInCase> k_sign_in_cases = {
    {"Dismissed", Consent::Answer::Deny, "access_denied",
     R"(rejected {"code":"cancelled","message":"the Google consent screen was dismissed without granting access"})"},
    {"GoogleError", Consent::Answer::Error, "invalid_scope",
     R"(rejected {"code":"internal","message":"Google returned OAuth error: invalid_scope"})"},
    {"ForgedState", Consent::Answer::ForgedState, "",
     R"(rejected {"code":"internal","message":"OAuth state mismatch on the loopback callback"})"},
};
class SignInEndings : public AccountCommands, public testing::WithParamInterface<SignInCase> {};
TEST_P(SignInEndings, FailWithoutStoringOrExchanging) {
  Consent consent;
  consent.answer = GetParam().answer;
  consent.error = GetParam().error;
  app_.google().set_consent(consent);
  EXPECT_EQ(app_.connect("mirror"), GetParam().expected);
  EXPECT_TRUE(app_.google().requests_to("/token").empty());
  EXPECT_TRUE(index().empty());
}
INSTANTIATE_TEST_SUITE_P(Cases, SignInEndings, testing::ValuesIn(k_sign_in_cases),
                         [](const auto& info) { return info.param.name; });

TEST(AccountCommandsBrowser, ABrowserThatNeverComesBackTimesOut) {
  test_support::GoogleCalendarApp app(test_support::GoogleCalendarApp::Browser::None, 300ms);
  EXPECT_EQ(app.connect("read"),
            R"(rejected {"code":"network_unavailable","message":"timed out waiting for the Google OAuth redirect"})");
}

TEST(AccountCommandsBrowser, AnyOtherRequestEndsTheSignIn) {
  // Neither browser sends a valid callback, and neither sign-in ends with the timeout error. The
  // first gets as far as the state check, the second already fails at the request line.
  test_support::GoogleCalendarApp slash(test_support::GoogleCalendarApp::Browser::Slash);
  EXPECT_EQ(slash.connect("read"),
            R"(rejected {"code":"internal","message":"OAuth state mismatch on the loopback callback"})");
  test_support::GoogleCalendarApp silent(test_support::GoogleCalendarApp::Browser::Nothing);
  EXPECT_EQ(silent.connect("read"),
            R"(rejected {"code":"internal","message":"malformed OAuth callback request line"})");
}

TEST_F(AccountCommands, AnInvalidLoginHintStopsEverything) {
  // The space makes the hint an invalid account id, which is checked before the consent screen is
  // requested.
  EXPECT_EQ(app_.connect("read", R"(,"loginHint":"a b")"),
            R"(rejected {"code":"internal","message":"invalid Google account id"})");
  EXPECT_TRUE(app_.google().requests().empty());
}

TEST_F(AccountCommands, AFailedExchangeStoresAndRevokesNothing) {
  // Written out in full because connect supplies the right client secret, and this test needs a
  // wrong one.
  const auto answer = app_.call("google_calendar_connect", std::string(R"({"clientId":")") +
                                                               GoogleStandIn::k_client_id +
                                                               R"(","clientSecret":"wrong","access":"read"})");
  EXPECT_EQ(answer,
            R"(rejected {"code":"internal","message":"token exchange failed (401 Unauthorized): {\"error\":\"invalid_client\",\"error_description\":\"The OAuth client was not found.\"}"})");
  wait_for_background_work();
  EXPECT_TRUE(index().empty());
  EXPECT_TRUE(app_.google().requests_to("/revoke").empty());
}

struct StoreCase {
  std::string name;
  gc::TokenResponse tokens;
  bool mirror;
  std::optional<std::string> hint;
  std::string error;
};

// The parameters run refresh token, ID token, scope, while TokenResponse holds the scope before
// the ID token, so the last two change places below. Access token and lifetime are the same for
// every case.
gc::TokenResponse tokens(std::optional<std::string> refresh, std::optional<std::string> id, std::optional<std::string> scope) {
  return {"ya29.a", 3599, std::move(refresh), std::move(scope), std::move(id)};
}

// Each row spoils one part of an otherwise good answer for account 42. Two are refused for their
// scopes: mirror access with the read scope alone, and read access without even that. The id "4 2"
// decodes but is not a valid account id, and the hint 43 names another account than the token
// does.
const std::vector<StoreCase> k_store_cases = {
    {"NoRefreshToken", tokens(std::nullopt, id_token_for("42"), k_all_scopes), true, std::nullopt,
     "Google did not return a refresh token; revoke access at https://myaccount.google.com/permissions and reconnect"},
    {"NoIdToken", tokens("1//r", std::nullopt, k_all_scopes), true, std::nullopt, "token response missing id_token"},
    {"NoScope", tokens("1//r", id_token_for("42"), std::nullopt), true, std::nullopt, "token response missing scope"},
    {"SubNotAnAccountId", tokens("1//r", id_token_for("4 2"), k_all_scopes), true, std::nullopt,
     "invalid Google account id"},
    {"HintNamesAnotherAccount", tokens("1//r", id_token_for("42"), k_all_scopes), true, "43",
     "the Google account differs from the one connected"},
    {"MirrorWithoutWriteScopes", tokens("1//r", id_token_for("42"), std::string("openid email ") + GoogleStandIn::k_scope_read),
     true, std::nullopt, "Google did not grant the requested calendar permission"},
    {"NoReadScope", tokens("1//r", id_token_for("42"), "openid email"), false, std::nullopt,
     "Google did not grant the requested calendar permission"},
};
class StoreConnectedAccount : public AccountCommands, public testing::WithParamInterface<StoreCase> {};
TEST_P(StoreConnectedAccount, RefusesWithoutStoringAnything) {
  const std::optional<std::string_view> hint = GetParam().hint ? std::optional<std::string_view>(*GetParam().hint) : std::nullopt;
  const auto stored = gc::store_connected_account(app_.state(), GetParam().tokens, GetParam().mirror, hint);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().message(), GetParam().error);
  // Read from the keychain directly: a refusal must not leave even an empty index, or an entry the
  // index does not name.
  EXPECT_EQ(app_.keychain().get("google-calendar-accounts").value(), std::nullopt);
  EXPECT_EQ(app_.keychain().get("google-calendar:42").value(), std::nullopt);
  EXPECT_EQ(app_.state().token_cache.lookup("42"), std::nullopt);
}
INSTANTIATE_TEST_SUITE_P(Cases, StoreConnectedAccount, testing::ValuesIn(k_store_cases),
                         [](const auto& info) { return info.param.name; });

TEST_F(AccountCommands, TheEleventhAccountIsRefusedAndAListedOneMayReconnect) {
  for (int i = 0; i < 9; ++i) {
    // Places the account that will reconnect in the middle, at index 4 of 10. If a reconnect
    // removed and appended it, it would end up last and the comparison with ids would fail.
    if (i == 4) store_account(k_sub, "1//old");
    store_account("acct-" + std::to_string(i), "1//old");
  }
  const auto ids = index();
  ASSERT_EQ(ids.size(), 10u);

  EXPECT_EQ(app_.connect("mirror"), "resolved " + k_account_json);
  EXPECT_EQ(index(), ids) << "the account keeps its place";
  EXPECT_NE(app_.state().account_store.load(k_sub).value()->refresh_token, "1//old");

  Consent stranger;
  // This id is not listed, so it would be the eleventh; the limit stops only ids that are new.
  stranger.sub = "200000000000";
  app_.google().set_consent(stranger);
  EXPECT_EQ(app_.connect("mirror"),
            R"(rejected {"code":"internal","message":"at most 10 Google accounts can be connected"})");
  wait_for_background_work();
  EXPECT_EQ(index(), ids);
  EXPECT_TRUE(app_.google().requests_to("/revoke").empty()) << "a refusal for the limit revokes nothing";
}

// stored and stored_refresh together give three starting points: no account, an account with a
// working refresh token, and an account listed without one, which needs a reconnect.
struct RejectionCase {
  std::string name;
  std::optional<std::string> stored_refresh;  // the signed-in account stored before, and with what
  bool stored = false;
  std::string hint;            // the login hint ("" none)
  std::string granted;         // the scope granted ("" what was asked)
  std::string code;
  bool revokes;
};

// The new grant is revoked unless the signed-in account already has a stored refresh token. Google
// ties a revocation to the user's grant for the client, so revoking the new token would also end
// the working one. An account without a refresh token has nothing to lose and is treated like a
// new one.
const std::vector<RejectionCase> k_rejection_cases = {
    {"MismatchForANewAccountRevokes", std::nullopt, false, "another-account", "", "calendar_account_mismatch", true},
    {"MismatchForAStoredGrantRevokesNothing", "1//working", true, "another-account", "", "calendar_account_mismatch",
     false},
    {"MismatchForAnAccountNeedingReconnectRevokes", std::nullopt, true, "another-account", "",
     "calendar_account_mismatch", true},
    {"ScopeRefusedForANewAccountRevokes", std::nullopt, false, "", "openid email", "calendar_scope_not_granted", true},
    {"ScopeRefusedForAStoredGrantRevokesNothing", "1//working", true, "", "openid email",
     "calendar_scope_not_granted", false},
};
class RefusedSignIns : public AccountCommands, public testing::WithParamInterface<RejectionCase> {};
TEST_P(RefusedSignIns, RevokeTheNewGrantUnlessItWouldHurtAWorkingOne) {
  if (GetParam().stored) store_account(k_sub, GetParam().stored_refresh);
  Consent consent;
  // The read scope is added to the granted text, so what is missing for mirror access is the write
  // scopes. An empty value leaves the consent at granting what was asked.
  if (!GetParam().granted.empty()) consent.granted_scope = GetParam().granted + " " + GoogleStandIn::k_scope_read;
  app_.google().set_consent(consent);
  const std::string extra = GetParam().hint.empty() ? "" : R"(,"loginHint":")" + GetParam().hint + "\"";
  const auto answer = app_.connect("mirror", extra);
  EXPECT_NE(answer.find("\"code\":\"" + GetParam().code + "\""), std::string::npos) << answer;
  wait_for_background_work();
  const auto revoked = revoked_tokens(app_.google());
  if (GetParam().revokes) {
    ASSERT_EQ(revoked.size(), 1u);
    EXPECT_TRUE(revoked[0].starts_with("1//standin-refresh-")) << "the new refresh token";
    EXPECT_TRUE(app_.google().is_revoked(revoked[0]));
  } else {
    EXPECT_TRUE(revoked.empty());
  }
  EXPECT_EQ(app_.state().account_store.load(k_sub).value().has_value(), GetParam().stored) << "nothing stored";
}
INSTANTIATE_TEST_SUITE_P(Cases, RefusedSignIns, testing::ValuesIn(k_rejection_cases),
                         [](const auto& info) { return info.param.name; });

TEST(IssuedGrant, IsTheRefreshTokenElseTheAccessTokenOfADecodableIdToken) {
  // One response is stripped step by step. Without a refresh token the access token is taken, and
  // once the ID token cannot be decoded there is no grant at all, even though the access token is
  // still present, because the account it belongs to is unknown.
  auto response = tokens("1//r", id_token_for("42"), "s");
  EXPECT_EQ(gc::issued_grant(response)->token, "1//r");
  EXPECT_EQ(gc::issued_grant(response)->account_id, "42");
  response.refresh_token.reset();
  EXPECT_EQ(gc::issued_grant(response)->token, "ya29.a");
  response.id_token = "no-dot";
  EXPECT_FALSE(gc::issued_grant(response));
  response.id_token.reset();
  EXPECT_FALSE(gc::issued_grant(response)) << "no ID token: nothing to revoke";
}

TEST_F(AccountCommands, DisconnectRemovesEverythingPrunesTheSettingsAndRevokes) {
  ASSERT_EQ(app_.connect("mirror"), "resolved " + k_account_json);
  const auto refresh = app_.state().account_store.load(k_sub).value()->refresh_token.value();
  // The mirror points at this account, so disconnecting has to clear the target and switch
  // mirroring off.
  ASSERT_EQ(app_.call("set_google_calendar_mirror_target", R"({"target":{"accountId":"109876543210","calendarId":"c1"}})"),
            "resolved null");
  ASSERT_EQ(app_.call("set_google_calendar_mirror_enabled", R"({"enabled":true})"), "resolved null");

  lf_test::LogCapture log;
  EXPECT_EQ(app_.call("google_calendar_disconnect", R"({"accountId":"109876543210"})"), "resolved null");
  // The revocation logs its result in the background, so the log may be stopped only after that
  // work is done.
  wait_for_background_work();
  log.stop();
  EXPECT_TRUE(index().empty());
  EXPECT_EQ(app_.keychain().get("google-calendar:109876543210").value(), std::nullopt);
  EXPECT_EQ(app_.state().token_cache.lookup(k_sub), std::nullopt);
  EXPECT_EQ(app_.call("get_google_calendar_mirror_target", "{}"), "resolved null");
  EXPECT_EQ(app_.call("get_google_calendar_mirror_enabled", "{}"), "resolved false");
  EXPECT_EQ(revoked_tokens(app_.google()), std::vector<std::string>{refresh});
  std::string lines;
  for (const auto& event : log.events()) lines += event.message + "\n";
  EXPECT_NE(lines.find("[integrations::google_calendar][INFO] Google Calendar account disconnected"), std::string::npos) << lines;
  EXPECT_NE(lines.find("[integrations::google_calendar][INFO] Google grant revoked (disconnect)"), std::string::npos) << lines;
  EXPECT_EQ(app_.call("google_calendar_accounts", "{}"), "resolved []");
}

TEST_F(AccountCommands, DisconnectingAnUnlistedIdRemovesAStrayEntryAndRevokesNothing) {
  // The entry goes straight into the keychain and not into the index. Disconnecting then still
  // deletes the entry and its cached token, but sends no revocation, since the id is not a
  // connected account.
  ASSERT_TRUE(app_.keychain().set("google-calendar:stray", R"({"account_id":"stray","account_email":"","refresh_token":"1//s","granted_scopes":[]})"));
  app_.state().token_cache.store_for("stray", "ya29.s", 3599);
  EXPECT_EQ(app_.call("google_calendar_disconnect", R"({"accountId":"stray"})"), "resolved null");
  wait_for_background_work();
  EXPECT_EQ(app_.keychain().get("google-calendar:stray").value(), std::nullopt);
  EXPECT_EQ(app_.state().token_cache.lookup("stray"), std::nullopt);
  EXPECT_TRUE(app_.google().requests_to("/revoke").empty());
}

TEST_F(AccountCommands, DisconnectingAnInvalidIdChangesNothing) {
  store_account("a b", "1//x");  // written past the checks, as a damaged keychain might hold it
  // The id is checked before anything is removed, so even a listed account with such an id stays
  // as it is.
  EXPECT_EQ(app_.call("google_calendar_disconnect", R"({"accountId":"a b"})"),
            R"(rejected {"code":"internal","message":"invalid Google account id"})");
  EXPECT_EQ(index(), std::vector<std::string>{"a b"});
}

TEST_F(AccountCommands, AFailedSettingsStepIsReportedAfterTheKeychainWorkAndTheRevocation) {
  store_account("acct-1", "1//to-revoke");
  // A directory in place of the settings file makes the settings step fail. The failure does not
  // hold back the keychain work or the revocation; only the answer carries the error.
  std::filesystem::create_directories(app_.data_dir() / "app-settings.json");  // cannot be read or replaced
  const auto answer = app_.call("google_calendar_disconnect", R"({"accountId":"acct-1"})");
  wait_for_background_work();
  EXPECT_TRUE(answer.starts_with("rejected ")) << answer;
  EXPECT_TRUE(index().empty());
  EXPECT_EQ(revoked_tokens(app_.google()), std::vector<std::string>{"1//to-revoke"});
}

TEST_F(AccountCommands, ARefusedRevocationIsOneWarning) {
  store_account("acct-1", "1//to-revoke");
  // Google refuses the revocation, but the command still succeeds; the failure shows only as one
  // log warning, with Google's answer quoted.
  app_.google().set_revoke_mode(GoogleStandIn::RevokeMode::BadRequest);
  lf_test::LogCapture log;
  EXPECT_EQ(app_.call("google_calendar_disconnect", R"({"accountId":"acct-1"})"), "resolved null");
  wait_for_background_work();
  log.stop();
  std::vector<std::string> warnings;
  for (const auto& event : log.events())
    if (event.message.find("[WARN]") != std::string::npos) warnings.push_back(event.message);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].ends_with(
      R"([integrations::google_calendar][WARN] Google grant revoke failed (disconnect): token revoke failed (400 Bad Request): {"error":"invalid_token","error_description":"Token expired or revoked"})"))
      << warnings[0];
}

TEST_F(AccountCommands, ARevocationWithoutAnswerEndsAfterFiveSeconds) {
  store_account("acct-1", "1//to-revoke");
  app_.google().set_revoke_mode(GoogleStandIn::RevokeMode::Slow);
  lf_test::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(app_.call("google_calendar_disconnect", R"({"accountId":"acct-1"})"), "resolved null");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 4s) << "the command does not wait for the revocation";
  wait_for_background_work();
  // Counted from before the command, so it spans the command and the whole revocation. The lower
  // bound leaves 100 ms of slack under the five-second limit, and the upper bound leaves room for
  // delay while still showing that the request was given up.
  const auto waited = std::chrono::steady_clock::now() - start;
  log.stop();
  EXPECT_GE(waited, 4900ms);
  EXPECT_LT(waited, 7s);
  ASSERT_FALSE(log.events().empty());
  EXPECT_TRUE(log.events().back().message.ends_with(
      "[integrations::google_calendar][WARN] Google grant revoke failed (disconnect): timed out"))
      << log.events().back().message;
}

TEST_F(AccountCommands, AnUnreadableEntryIsListedAsNeedingReconnect) {
  store_account("acct-1", "1//x");
  // This text is not JSON. The account still comes from the index, so it is listed with its id, an
  // empty address and a reconnect flag, and the readable account beside it is not affected.
  ASSERT_TRUE(app_.keychain().set("google-calendar:acct-2", "{broken"));
  ASSERT_TRUE(app_.state().account_store.write_index({"acct-1", "acct-2"}));
  EXPECT_EQ(app_.call("google_calendar_accounts", "{}"),
            R"(resolved [{"accountId":"acct-1","accountEmail":"acct-1@example.com","needsReauthorize":false,"mirrorAccess":false},)"
            R"({"accountId":"acct-2","accountEmail":"","needsReauthorize":true,"mirrorAccess":false}])");
}

// Google refusals that quote the request back (the form with the client
// secret, the code and verifier or the refresh token, the token being
// revoked, the bearer token) reach command errors and the log only with those
// values cut out.
TEST_F(AccountCommands, ARefusalEchoingTheRequestLeavesNoSecretInAnErrorOrTheLog) {
  lf_test::LogCapture log;
  // While this is on, OAuth refusals quote the request. The steps that follow make the exchange,
  // the refresh and the revocation fail that way, and answers gathers the error texts for the
  // search at the end.
  app_.google().echo_oauth_errors(true);
  std::string answers;

  const auto exchange = app_.connect("read");
  EXPECT_TRUE(exchange.starts_with(
      R"(rejected {"code":"internal","message":"token exchange failed (400 Bad Request): {\"error\":\"invalid_request: client_id=)"))
      << exchange;
  EXPECT_NE(exchange.find("client_secret=<redacted>&code=<redacted>&"), std::string::npos) << exchange;
  answers += exchange;

  const std::string refresh = app_.google().issue_refresh_token(k_sub, k_all_scopes);
  store_account(k_sub, refresh);
  const auto refused =
      gc::force_refresh_access_token(app_.state(), k_sub, {GoogleStandIn::k_client_id, GoogleStandIn::k_client_secret});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message.starts_with("token refresh failed (400 Bad Request): ")) << refused.error().message;
  answers += refused.error().message;

  EXPECT_EQ(app_.call("google_calendar_disconnect", R"({"accountId":"109876543210"})"), "resolved null");
  // The revocation has to be answered while echoing is still on; switching it off first could let
  // the revocation end without quoting the token.
  wait_for_background_work();

  app_.google().echo_oauth_errors(false);
  // Quotes the bearer token in three places. The two inside error come back with the token cut
  // out, and the top-level authorization field does not reach the message at all.
  app_.google().on_api("GET", "/calendar/v3/users/me/calendarList", [](const GoogleStandIn::Request& request, std::string_view) {
    const nlohmann::json body{
        {"error", {{"code", 400}, {"message", "cannot use " + request.authorization}, {"status", request.authorization}}},
        {"authorization", request.authorization}};
    return GoogleStandIn::Answer{400, body.dump(), "application/json", {}, {}};
  });
  // The disconnect removed the account, so it is stored again; its refused revocation left the
  // refresh token usable for the refresh this list call needs.
  store_account(k_sub, refresh);
  const auto listed = app_.call("google_calendar_list_calendars", test_support::GoogleCalendarApp::calendar_args(k_sub));
  EXPECT_EQ(listed,
            R"(rejected {"code":"internal","message":"calendar list request failed (400 Bad Request): {\"error\":{\"code\":400,\"message\":\"cannot use Bearer <redacted>\",\"status\":\"Bearer <redacted>\"}}"})");
  answers += listed;
  log.stop();

  std::string logged = lf_test::read_file(log.file());
  for (const auto& event : log.events()) logged += event.message + "\n";
  // Shows that the echoed text really reached the log in its cut form, so the search for secrets
  // below does not pass merely because nothing was logged.
  EXPECT_NE(logged.find("Google grant revoke failed (disconnect): token revoke failed (400 Bad Request): "
                        "{\"error\":\"invalid_request: token=<redacted>\""),
            std::string::npos)
      << logged;
  const auto secrets = app_.google().secrets();
  ASSERT_GE(secrets.size(), 5u) << "the client secret, a code, a verifier, a refresh and an access token";
  for (const auto& secret : secrets) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in the log";
    EXPECT_EQ(answers.find(secret), std::string::npos) << secret << " in an answer";
    // Form bodies carry values percent-encoded, so a token with slashes would appear with %2F in
    // their place and a search for the plain text would miss it.
    const auto encoded = gc::percent_encode(secret);
    EXPECT_EQ(logged.find(encoded), std::string::npos) << encoded << " in the log";
    EXPECT_EQ(answers.find(encoded), std::string::npos) << encoded << " in an answer";
  }
}

// Everything secret that crossed the stand-in in a full run, failures
// included, stays out of the log file, the interface's log events, the
// command errors and every file in the data folder.
TEST_F(AccountCommands, NoSecretReachesALogAnErrorOrAFile) {
  lf_test::LogCapture log;
  std::string answers;
  // The run mixes a sign-in that succeeds with a wrong client secret, a refused account, a failed
  // refresh and a failed revocation, so success and error paths are both searched.
  answers += app_.connect("mirror");
  answers += app_.call("google_calendar_connect", std::string(R"({"clientId":")") + GoogleStandIn::k_client_id +
                                                    R"(","clientSecret":"wrong-secret-value","access":"read"})");
  Consent stranger;
  stranger.sub = "300000000000";
  app_.google().set_consent(stranger);
  answers += app_.connect("mirror", R"(,"loginHint":"109876543210")");  // refused and revoked
  // This body names a refresh token in a field of its own, a value that must not come through when
  // the error quotes the body.
  app_.google().script_refresh({400, R"({"error":"invalid_client","refresh_token":"1//echoed-secret"})", "application/json", {}});
  const auto refused = gc::force_refresh_access_token(app_.state(), k_sub, {GoogleStandIn::k_client_id, GoogleStandIn::k_client_secret});
  answers += refused.error().message;
  answers += app_.call("google_calendar_accounts", "{}");
  app_.google().set_revoke_mode(GoogleStandIn::RevokeMode::BadRequest);
  answers += app_.call("google_calendar_disconnect", R"({"accountId":"109876543210"})");
  wait_for_background_work();
  log.stop();

  std::string logged = lf_test::read_file(log.file());
  for (const auto& event : log.events()) logged += event.message + "\n";
  EXPECT_NE(logged.find("Google Calendar account connected"), std::string::npos) << "the log was written";
  std::string files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(app_.data_dir()))
    if (entry.is_regular_file()) files += lf_test::read_file(entry.path());
  auto secrets = app_.google().secrets();
  secrets.push_back("wrong-secret-value");
  secrets.push_back("1//echoed-secret");
  ASSERT_GE(secrets.size(), 8u);
  for (const auto& secret : secrets) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in the log";
    EXPECT_EQ(answers.find(secret), std::string::npos) << secret << " in an answer";
    EXPECT_EQ(files.find(secret), std::string::npos) << secret << " in a file";
  }
}

}  // namespace
