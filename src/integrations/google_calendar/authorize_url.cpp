/*
 * Builds the consent page address by concatenation: values from the request go through
 * percent_encode, while the fixed parameters are literals already in encoded form.
 */
#include "integrations/google_calendar/authorize_url.hpp"

#include "integrations/google_calendar/oauth_codec.hpp"
#include "integrations/google_calendar/state.hpp"

namespace integrations::google_calendar {

std::string requested_scope(bool mirror_access) {
  std::string scope = "openid email ";
  // Scopes form one space-separated string, so each optional scope brings its own leading space.
  scope += k_scope_read;
  if (mirror_access) {
    scope += ' ';
    scope += k_scope_write_events;
    scope += ' ';
    scope += k_scope_app_created;
  }
  return scope;
}

std::string build_authorize_url(std::string_view auth_base, const AuthorizeRequest& request) {
  std::string url(auth_base);
  url += "/o/oauth2/v2/auth?client_id=" + percent_encode(request.client_id);
  url += "&redirect_uri=" + percent_encode(request.redirect_uri);
  url += "&response_type=code&scope=" + percent_encode(requested_scope(request.mirror_access));
  // The %20 separates two prompt values and is already encoded; passing it through percent_encode
  // would yield %2520. Offline access is what asks Google for a refresh token.
  url += "&access_type=offline&prompt=select_account%20consent&code_challenge=" + percent_encode(request.challenge);
  url += "&code_challenge_method=S256&state=" + percent_encode(request.state);
  if (request.mirror_access) url += "&include_granted_scopes=true";
  if (request.login_hint) url += "&login_hint=" + percent_encode(*request.login_hint);
  return url;
}

}  // namespace integrations::google_calendar
