/*
 * Connects, lists and disconnects Google accounts for the calendar commands. Connecting opens the
 * consent page in the browser, waits for the redirect on a local listener, then exchanges the code
 * for tokens, which store_connected_account checks and saves. Disconnecting removes the stored
 * account first and hands its refresh token over for revocation afterwards. Both change the
 * store's index and entries under the store's lock, and the command coroutines move the waiting,
 * network and keychain work to the blocking pool.
 */
#include "integrations/google_calendar/account_commands.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <sstream>

#include "base/lock_recover.hpp"
#include "commands/calendar_settings.hpp"
#include "integrations/google_calendar/authorize_url.hpp"
#include "integrations/google_calendar/id_token.hpp"
#include "integrations/google_calendar/loopback_callback.hpp"
#include "integrations/google_calendar/pkce.hpp"
#include "integrations/google_calendar/revocation.hpp"
#include "logging/log.hpp"
#include "platform/opener.hpp"
#include "runtime/blocking.hpp"

namespace lib {

base::Result<integrations::google_calendar::GoogleCalendarAccess, std::string>
ArgReader<integrations::google_calendar::GoogleCalendarAccess>::read(const Json& value) {
  using integrations::google_calendar::GoogleCalendarAccess;
  // The type is checked first because get<std::string>() throws on another JSON type. The
  // comparison below is exact, so "Read" is refused as an unknown variant.
  if (!value.is_string()) return base::fail("type must be string, but is " + std::string(value.type_name()));
  const auto text = value.get<std::string>();
  if (text == "read") return GoogleCalendarAccess::Read;
  if (text == "mirror") return GoogleCalendarAccess::Mirror;
  return base::fail("unknown variant `" + text + "`, expected `read` or `mirror`");
}

}  // namespace lib

namespace integrations::google_calendar {
namespace {

using errors::CommandError;
using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;

constexpr std::string_view k_log_target = "integrations::google_calendar";

template <class T>
using Outcome = base::Result<T, GoogleCalendarError>;

errors::CommandError state_missing() {
  return CommandError(errors::CommandErrorCode::Internal, "Google Calendar state is not available");
}

GoogleCalendarError task_failed(const runtime::TaskFailure& failure) { return GoogleCalendarError::other(failure.message); }

// Splits at runs of whitespace: "a  b " gives "a" and "b" without empty entries, and an empty text
// gives an empty list.
std::vector<std::string> split_scopes(std::string_view text) {
  std::vector<std::string> scopes;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) scopes.push_back(std::move(word));
  return scopes;
}

bool holds(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

struct SignIn {
  std::string client_id;
  std::string client_secret;
  bool mirror_access = false;
  std::optional<std::string> login_hint;
};

// What the blocking part of a sign-in ends with: the account, or the error
// and, for a refused result, the grant to revoke.
struct StoredOutcome {
  // A placeholder, because the result has to hold something from the start; exchange_and_store
  // overwrites it on both of its paths.
  Outcome<GoogleCalendarAccount> account = base::fail(GoogleCalendarError::other(""));
  std::optional<std::string> revoke;
};

// Runs on the blocking pool. It starts no revocation itself but reports the grant in `revoke`, and
// connect_account acts on it once back in the coroutine.
StoredOutcome exchange_and_store(GoogleCalendarState& state, const SignIn& sign_in, const std::string& code,
                                 const std::string& redirect_uri, const std::string& verifier) {
  StoredOutcome outcome;
  auto tokens = exchange_code_for_tokens(state.api_client, CodeExchange{state.endpoints.token_base, sign_in.client_id,
                                                                        sign_in.client_secret, code, redirect_uri,
                                                                        verifier});
  if (!tokens) {
    outcome.account = base::fail(std::move(tokens).error());
    return outcome;
  }
  // Taken before the tokens are moved into store_connected_account, since the refusal below still
  // needs the grant.
  const auto grant = issued_grant(tokens.value());
  const std::optional<std::string_view> hint =
      sign_in.login_hint ? std::optional<std::string_view>(*sign_in.login_hint) : std::nullopt;
  outcome.account = store_connected_account(state, std::move(tokens).value(), sign_in.mirror_access, hint);
  if (!outcome.account) {
    const auto kind = outcome.account.error().kind;
    // These two refusals mean that Google issued a working grant which the application will not
    // keep. Other failures, such as a full account list or a failed write, leave `revoke` empty.
    if (kind == GoogleCalendarErrorKind::AccountMismatch || kind == GoogleCalendarErrorKind::ScopeNotGranted)
      outcome.revoke = token_to_revoke_on_rejection(grant, state.account_store);
  }
  return outcome;
}

// Each step returns at its first failure, and the order keeps the cheap checks in front: the
// browser opens only once the hint, the PKCE pair, the state value and the listener are ready.
// `sign_in` is taken by value so that it lives in the coroutine frame across the suspensions.
runtime::Task<Outcome<GoogleCalendarAccount>> connect_account(lib::AppHandle app, GoogleCalendarState& state,
                                                              SignIn sign_in) {
  if (sign_in.login_hint)
    if (auto valid = validate_account_id(*sign_in.login_hint); !valid) co_return base::fail(std::move(valid).error());
  auto pkce = generate_pkce_pair();
  if (!pkce) co_return base::fail(std::move(pkce).error());
  auto csrf = generate_csrf_state();
  if (!csrf) co_return base::fail(std::move(csrf).error());
  // Bound before the browser opens: the port is ours from the start.
  auto listener = LoopbackListener::bind();
  if (!listener) co_return base::fail(std::move(listener).error());
  // Copied out while the listener is still here, as it is moved into the wait below. The token
  // exchange has to repeat the same redirect URI that the authorize request named.
  const std::string redirect_uri = listener.value().redirect_uri();

  AuthorizeRequest request;
  request.client_id = sign_in.client_id;
  request.redirect_uri = redirect_uri;
  // Only the challenge goes through the browser. The verifier stays in this frame until the
  // exchange, where it proves that both requests come from the same client.
  request.challenge = pkce.value().challenge;
  request.state = csrf.value();
  request.mirror_access = sign_in.mirror_access;
  if (sign_in.login_hint) request.login_hint = *sign_in.login_hint;
  const std::string url = build_authorize_url(state.endpoints.auth_base, request);

  const auto opener = app.try_state<platform::Opener>();
  if (!opener) co_return base::fail(GoogleCalendarError::other("no way to open the browser"));
  if (auto opened = opener->open_url(url); !opened) co_return base::fail(GoogleCalendarError::other(opened.error()));

  // Capturing by reference works because the locals live in the coroutine frame, which stays
  // suspended until the task has finished. The listener is used up by this call.
  auto code = co_await runtime::spawn_blocking(
      [&] { return await_oauth_callback(std::move(listener).value(), csrf.value(), state.oauth_redirect_wait); });
  // Two results are nested: the outer one fails when the blocking task itself did, the inner one
  // carries the outcome of the callback. Both need a check before the code is read.
  if (!code) co_return base::fail(task_failed(code.error()));
  if (!code.value()) co_return base::fail(std::move(code).value().error());

  auto stored = co_await runtime::spawn_blocking([&] {
    return exchange_and_store(state, sign_in, code.value().value(), redirect_uri, pkce.value().verifier);
  });
  if (!stored) co_return base::fail(task_failed(stored.error()));
  // Must come before the return below: `revoke` is set only when the account was refused, so after
  // that return it would not be reached.
  if (stored.value().revoke) spawn_best_effort_revoke(state, std::move(*stored.value().revoke), RevokeReason::RejectedConsent);
  if (!stored.value().account) co_return base::fail(std::move(stored.value().account).error());
  LF_INFO(k_log_target, "Google Calendar account connected");
  co_return std::move(stored.value().account).value();
}

}  // namespace

// The commands reach this through lib::Json(...), which finds it by argument-dependent lookup. The
// keys are what the interface receives, so renaming one changes the answer's format.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarAccount& account) {
  out = nlohmann::ordered_json::object();
  out["accountId"] = account.account_id;
  out["accountEmail"] = account.account_email;
  out["needsReauthorize"] = account.needs_reauthorize;
  out["mirrorAccess"] = account.mirror_access;
}

// Both flags are derived at each call, not stored: a missing refresh token means that the account
// needs reconnecting, and the mirror flag follows from the scopes that were granted.
GoogleCalendarAccount account_from_credential(const StoredCredential& credential) {
  return {credential.account_id, credential.account_email, !credential.refresh_token,
          has_mirror_access(credential.granted_scopes)};
}

base::Result<std::vector<GoogleCalendarAccount>, CommandError> list_accounts_with(const AccountStore& store) {
  auto listed = store.list();
  if (!listed) return base::fail(errors::to_command_error(std::move(listed).error()));
  std::vector<GoogleCalendarAccount> accounts;
  for (const auto& credential : listed.value()) accounts.push_back(account_from_credential(credential));
  return accounts;
}

// Judges the whole answer before it writes anything, so a refused sign-in leaves the store and the
// cache untouched. The order after that is entry, index, cache.
base::Result<GoogleCalendarAccount, GoogleCalendarError> store_connected_account(
    GoogleCalendarState& state, TokenResponse tokens, bool mirror_access, std::optional<std::string_view> login_hint) {
  if (!tokens.refresh_token)
    return base::fail(GoogleCalendarError::other("Google did not return a refresh token; revoke access at " +
                                                 std::string(k_account_permissions_page) + " and reconnect"));
  if (!tokens.id_token) return base::fail(GoogleCalendarError::other("token response missing id_token"));
  if (!tokens.scope) return base::fail(GoogleCalendarError::other("token response missing scope"));
  auto identity = decode_identity_from_id_token(*tokens.id_token);
  if (!identity) return base::fail(std::move(identity).error());
  if (auto valid = validate_account_id(identity.value().sub); !valid) return base::fail(std::move(valid).error());
  // The hint is compared with the token's `sub`, the account id, and not with the e-mail address.
  // Without a hint, whichever account the user picked is accepted.
  if (login_hint && *login_hint != identity.value().sub)
    return base::fail(GoogleCalendarError{GoogleCalendarErrorKind::AccountMismatch, {}});
  auto scopes = split_scopes(*tokens.scope);
  // What counts is the scopes that Google granted, since a user can decline part of a request.
  // Mirror access is demanded only if it was asked for; if it was granted without being asked for,
  // the sign-in passes and the account still shows it.
  if (!holds(scopes, k_scope_read) || (mirror_access && !has_mirror_access(scopes)))
    return base::fail(GoogleCalendarError{GoogleCalendarErrorKind::ScopeNotGranted, {}});

  StoredCredential credential{identity.value().sub, identity.value().email, std::move(tokens.refresh_token),
                              std::move(scopes)};
  {
    const auto& store = state.account_store;
    // Held from reading the index to writing it back; otherwise two changes at once could each
    // start from the same list and one would undo the other.
    const auto guard = base::lock_recover(store.lock());
    auto index = store.read_index();
    if (!index) return base::fail(std::move(index).error());
    // An account already in the index is exempt from the limit and is not appended again, so
    // reconnecting works even when the list is full.
    const bool listed = holds(index.value(), credential.account_id);
    // Refused and appended under one hold of the lock, so that connections
    // racing each other cannot pass the limit together.
    if (!listed && index.value().size() >= k_max_connected_accounts)
      return base::fail(GoogleCalendarError::other("at most " + std::to_string(k_max_connected_accounts) +
                                                   " Google accounts can be connected"));
    // The entry goes first: if writing it fails, the index has not been touched and does not name
    // an account without a credential.
    if (auto written = store.write_entry(credential); !written) return base::fail(std::move(written).error());
    if (!listed) {
      index.value().push_back(credential.account_id);
      if (auto written = store.write_index(index.value()); !written) return base::fail(std::move(written).error());
    }
  }
  // Cached only after the store has accepted the account, so a failed write leaves no usable token
  // behind for it.
  state.token_cache.store_for(credential.account_id, std::move(tokens.access_token), tokens.expires_in);
  return account_from_credential(credential);
}

// Returns the refresh token that was stored, for the caller to revoke, or none if there was
// nothing to read. An account that is not in the index is no error at this point: the deletion of
// its entry is attempted all the same.
base::Result<std::optional<std::string>, GoogleCalendarError> disconnect_account_with(const AccountStore& store,
                                                                                     TokenCache& cache,
                                                                                     std::string_view account_id) {
  if (auto valid = validate_account_id(account_id); !valid) return base::fail(std::move(valid).error());
  std::optional<std::string> refresh_token;
  // Read first, because the entry that holds it is deleted below. A failed load does not stop the
  // removal; it only means that there is no token to revoke.
  if (auto stored = store.load(account_id); stored && stored.value()) refresh_token = stored.value()->refresh_token;
  {
    const auto guard = base::lock_recover(store.lock());
    auto index = store.read_index();
    if (!index) return base::fail(std::move(index).error());
    auto& ids = index.value();
    // The index is written before the entry is deleted. If the deletion then fails, the account is
    // already unlisted, and another call skips this block and tries the deletion again.
    if (holds(ids, account_id)) {
      // Takes out every occurrence of the id, should it be listed twice.
      ids.erase(std::remove(ids.begin(), ids.end(), account_id), ids.end());
      if (auto written = store.write_index(ids); !written) return base::fail(std::move(written).error());
    }
    if (auto removed = store.delete_entry(account_id); !removed) return base::fail(std::move(removed).error());
  }
  // Reached only when the store steps succeeded; an earlier failure leaves the cached token in
  // place.
  cache.remove(account_id);
  LF_INFO(k_log_target, "Google Calendar account disconnected");
  return refresh_token;
}

runtime::Task<lib::CommandResult> google_calendar_connect(lib::AppHandle app, std::string client_id,
                                                          std::string client_secret, GoogleCalendarAccess access,
                                                          std::optional<std::string> login_hint) {
  const auto state = app.try_state<GoogleCalendarState>();
  if (!state) co_return base::fail(state_missing());
  SignIn sign_in{std::move(client_id), std::move(client_secret), access == GoogleCalendarAccess::Mirror,
                 std::move(login_hint)};
  auto connected = co_await connect_account(app, *state, std::move(sign_in));
  if (!connected) co_return base::fail(errors::to_command_error(std::move(connected).error()));
  co_return lib::CommandOutput(lib::Json(connected.value()));
}

runtime::Task<lib::CommandResult> google_calendar_disconnect(lib::AppHandle app, std::string account_id) {
  const auto state = app.try_state<GoogleCalendarState>();
  if (!state) co_return base::fail(state_missing());
  // Keeps the two outcomes apart, because the coroutine treats them differently: a keychain
  // failure ends the command at once, a settings failure is reported only after the revocation has
  // been started.
  struct Steps {
    Outcome<std::optional<std::string>> keychain = base::fail(GoogleCalendarError::other(""));
    base::Result<void, CommandError> settings;
  };
  auto steps = co_await runtime::spawn_blocking([&] {
    Steps done;
    done.keychain = disconnect_account_with(state->account_store, state->token_cache, account_id);
    // The settings forget the account only once the keychain has; after a keychain failure they
    // still match an account that may be stored.
    if (done.keychain) done.settings = commands::app_settings::forget_google_calendar_account(app, account_id);
    return done;
  });
  if (!steps) co_return base::fail(errors::to_command_error(task_failed(steps.error())));
  auto& done = steps.value();
  if (!done.keychain) co_return base::fail(errors::to_command_error(std::move(done.keychain).error()));
  // Comes before the settings check on purpose of order: the account is gone from the store by
  // now, and its refresh token exists only here, so returning first would lose the chance to
  // revoke it.
  if (done.keychain.value()) spawn_best_effort_revoke(*state, std::move(*done.keychain.value()), RevokeReason::Disconnect);
  if (!done.settings) co_return base::fail(std::move(done.settings).error());
  co_return lib::CommandOutput(lib::Json(nullptr));
}

runtime::Task<lib::CommandResult> google_calendar_accounts(lib::AppHandle app) {
  const auto state = app.try_state<GoogleCalendarState>();
  if (!state) co_return base::fail(state_missing());
  auto listed = co_await runtime::spawn_blocking([&] { return list_accounts_with(state->account_store); });
  if (!listed) co_return base::fail(errors::to_command_error(task_failed(listed.error())));
  // The outer result above covers the task, this one the reading of the store. A store without
  // accounts is a success and gives an empty JSON array.
  if (!listed.value()) co_return base::fail(std::move(listed.value()).error());
  co_return lib::CommandOutput(lib::Json(listed.value().value()));
}

}  // namespace integrations::google_calendar
