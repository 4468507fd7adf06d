/*
 * Withdraws a Google grant by posting its token to the revoke endpoint, either for a caller that
 * wants the result (revoke_token) or in a spawned task that only logs it
 * (spawn_best_effort_revoke). Both judge the answer through revoke_outcome. issued_grant takes the
 * account and the token out of a token response, and token_to_revoke_on_rejection weighs that
 * grant against the stored account.
 */
#include "integrations/google_calendar/revocation.hpp"

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/google_http.hpp"
#include "integrations/google_calendar/id_token.hpp"
#include "logging/log.hpp"
#include "runtime/blocking.hpp"
#include "runtime/executor.hpp"

namespace integrations::google_calendar {
namespace {

constexpr std::string_view k_log_target = "integrations::google_calendar";

// The task can outlast its caller, so the job owns its data, except for the client, which is only
// pointed to and must outlive the task.
struct RevokeJob {
  const http_client::Client* client;
  GoogleEndpoints endpoints;
  std::string token;
  RevokeReason reason;
};

// The outcome of one attempt: success, the error, or the time limit reached.
struct Attempt {
  bool timed_out = false;
  base::Result<void, errors::GoogleCalendarError> outcome = base::Result<void, errors::GoogleCalendarError>();
};

base::Result<void, errors::GoogleCalendarError> revoke_outcome(
    base::Result<http_client::Response, errors::GoogleCalendarError> answer, std::string_view token) {
  if (!answer) return base::fail(std::move(answer).error());
  if (!is_success(answer.value().status))
    return base::fail(
        errors::GoogleCalendarError::other(refusal_text("token revoke failed", answer.value(), secret_forms({token}))));
  return {};
}

// The limit counts from the task's start, so time spent waiting for a
// blocking thread is part of it. It is shorter than every time-out of the
// client, so a time-out is this limit.
Attempt attempt_revoke(const RevokeJob& job, std::chrono::steady_clock::time_point started) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(started + k_revoke_time_limit -
                                                                          std::chrono::steady_clock::now());
  // The cast cuts off fractions, so less than a millisecond counts as none and no request is sent.
  // `outcome` keeps its default, success, so timed_out must be tested before it.
  if (left.count() <= 0) return Attempt{true};
  auto request = form_request(job.endpoints.revoke_base + "/revoke", {{"token", job.token}});
  request.time_limit = left;
  auto sent = job.client->send(request);
  Attempt attempt;
  // Read before `sent` is moved from on the next line.
  attempt.timed_out = !sent && sent.error().kind == http_client::ErrorKind::Timeout;
  attempt.outcome = revoke_outcome(answer_of(std::move(sent)), job.token);
  return attempt;
}

runtime::Task<void> revoke_in_background(RevokeJob job) {
  const auto started = std::chrono::steady_clock::now();
  // The lambda refers to `job` and `started` in this coroutine's frame, which is why the job is
  // taken by value. The outer result carries a failure of the blocking call itself, the inner one
  // how the attempt went.
  auto attempt = co_await runtime::spawn_blocking([&] { return attempt_revoke(job, started); });
  const std::string reason(reason_word(job.reason));
  if (!attempt) {
    LF_WARN(k_log_target, "Google grant revoke failed (" + reason + "): " + attempt.error().message);
  } else if (attempt.value().timed_out) {
    LF_WARN(k_log_target, "Google grant revoke failed (" + reason + "): timed out");
  } else if (!attempt.value().outcome) {
    LF_WARN(k_log_target, "Google grant revoke failed (" + reason + "): " + attempt.value().outcome.error().message());
  } else {
    LF_INFO(k_log_target, "Google grant revoked (" + reason + ")");
  }
}

}  // namespace

std::string_view reason_word(RevokeReason reason) {
  switch (reason) {
    case RevokeReason::Disconnect: return "disconnect";
    case RevokeReason::RejectedConsent: return "rejected consent";
  }
  // Reached only by a value outside the enumerators.
  return "disconnect";
}

std::optional<IssuedGrant> issued_grant(const TokenResponse& tokens) {
  if (!tokens.id_token) return std::nullopt;
  // Decoding also demands an email claim, so a token without one yields no grant.
  auto identity = decode_identity_from_id_token(*tokens.id_token);
  if (!identity) return std::nullopt;
  // The refresh token is preferred; the access token serves only when no refresh token was issued.
  return IssuedGrant{std::move(identity).value().sub, tokens.refresh_token.value_or(tokens.access_token)};
}

std::optional<std::string> token_to_revoke_on_rejection(const std::optional<IssuedGrant>& grant,
                                                        const AccountStore& store) {
  if (!grant) return std::nullopt;
  auto stored = store.load(grant->account_id);
  // A store that cannot be read leaves open whether the account is connected, so nothing is
  // revoked.
  if (!stored) return std::nullopt;
  // A stored refresh token means the account is still in use, and revoking the new token could end
  // the grant it depends on. An unknown account, or one without a refresh token, has nothing to
  // lose.
  if (stored.value() && stored.value()->refresh_token) return std::nullopt;
  return grant->token;
}

base::Result<void, errors::GoogleCalendarError> revoke_token(const http_client::Client& client,
                                                             const GoogleEndpoints& endpoints, std::string_view token,
                                                             std::optional<std::chrono::milliseconds> time_limit) {
  return revoke_outcome(post_form(client, endpoints.revoke_base + "/revoke", {{"token", token}}, time_limit), token);
}

void spawn_best_effort_revoke(const GoogleCalendarState& state, std::string token, RevokeReason reason) {
  runtime::spawn(revoke_in_background(RevokeJob{&state.api_client, state.endpoints, std::move(token), reason}));
}

}  // namespace integrations::google_calendar
