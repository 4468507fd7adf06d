#pragma once
// The address of Google's consent page for one sign-in.
#include <optional>
#include <string>
#include <string_view>

namespace integrations::google_calendar {

struct AuthorizeRequest {
  std::string_view client_id;
  std::string_view redirect_uri;
  std::string_view challenge;
  std::string_view state;
  bool mirror_access = false;
  std::optional<std::string_view> login_hint;
};

/// The scopes asked for: "openid email" and the read scope, with the
/// write-events and app-created scopes when mirror access is wanted.
std::string requested_scope(bool mirror_access);

/// `auth_base` + "/o/oauth2/v2/auth?" with client_id, redirect_uri,
/// response_type=code, scope, access_type=offline,
/// prompt=select_account consent, code_challenge, code_challenge_method=S256
/// and state in this order, then include_granted_scopes=true with mirror
/// access and login_hint with a hint (an empty one too); values
/// percent-encoded.
std::string build_authorize_url(std::string_view auth_base, const AuthorizeRequest& request);

}  // namespace integrations::google_calendar
