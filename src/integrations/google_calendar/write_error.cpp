/*
 * Sorts a refused HTTP answer into one error kind by the first test that matches: evidence of a
 * missing scope, then the status, then a general text. The scope tests come first because a 401
 * can carry a scope challenge and would otherwise be reported as Unauthorized. No state is kept
 * between calls.
 */
#include "integrations/google_calendar/write_error.hpp"

#include <algorithm>
#include <string>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/google_http.hpp"

namespace integrations::google_calendar {
namespace {

using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;

// A header value is trusted only as plain visible text: anything else could
// hide the marker behind bytes a reader renders differently.
bool challenges_scope(std::string_view value) {
  // One byte outside tab and 32 to 126 rules out the whole header value; the status and body then
  // decide.
  const bool plain = std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 32 && byte <= 126);
  });
  return plain && value.find("insufficient_scope") != std::string_view::npos;
}

bool names_scope_reason(std::string_view body) {
  for (const std::string_view reason : {"insufficientPermissions", "insufficient_scope", "ACCESS_TOKEN_SCOPE_INSUFFICIENT"})
    if (body.find(reason) != std::string_view::npos) return true;
  return false;
}

GoogleCalendarError of_kind(GoogleCalendarErrorKind kind) { return {kind, {}}; }

}  // namespace

GoogleCalendarError classify_write_error(const http_client::Response& response, std::string_view label,
                                         const std::vector<std::string>& secrets) {
  const auto challenge = response.header("WWW-Authenticate");
  if (challenge && challenges_scope(*challenge)) return of_kind(GoogleCalendarErrorKind::InsufficientScope);
  const int status = response.status;
  // The body is searched as raw text, not parsed as JSON, so the status limits the match: a 500
  // whose body mentions insufficientPermissions still ends as Other.
  if (status == 403 && names_scope_reason(response.body)) return of_kind(GoogleCalendarErrorKind::InsufficientScope);
  if (status == 401) return of_kind(GoogleCalendarErrorKind::Unauthorized);
  if (status == 404 || status == 410) return of_kind(GoogleCalendarErrorKind::NotFound);
  if (status == 409) return of_kind(GoogleCalendarErrorKind::Conflict);
  return GoogleCalendarError::other(refusal_text(std::string(label) + " failed", response, secrets));
}

}  // namespace integrations::google_calendar
