#pragma once
// The form posts of the OAuth endpoints and the safe texts of their failures:
// a transport failure only through the network-error sanitiser, a Google body
// only through its redaction.
#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"
#include "http_client/http_client.hpp"

namespace integrations::google_calendar {

using FormFields = std::vector<std::pair<std::string_view, std::string_view>>;

/// The most bytes kept of an answer of the token and revocation endpoints,
/// which answer with a few kilobytes at most.
inline constexpr std::size_t k_oauth_answer_max_bytes = 1024 * 1024;
/// The most bytes kept of a Calendar API answer. The largest is an events
/// page of up to 250 events: a few hundred kilobytes, a few megabytes with
/// long descriptions and guest lists.
inline constexpr std::size_t k_calendar_answer_max_bytes = 32 * 1024 * 1024;

/// The values a Google error text must never show, each as it is and as a
/// form or URL carries it (percent-encoded), to be cut from what an answer
/// echoes. Empty values are left out.
std::vector<std::string> secret_forms(std::initializer_list<std::string_view> values);

/// A POST of `fields` form-encoded to `url`, with no authorization header,
/// keeping at most `k_oauth_answer_max_bytes` of the answer.
http_client::Request form_request(const std::string& url, const FormFields& fields);

/// The outcome of a sent request as the Google code sees it: no answer is
/// Network with the sanitised transport error.
base::Result<http_client::Response, errors::GoogleCalendarError> answer_of(
    base::Result<http_client::Response, http_client::HttpError> sent);

/// POSTs `fields` form-encoded to `url` (no authorization header); a request
/// that gets no answer is Network with the sanitised transport error.
base::Result<http_client::Response, errors::GoogleCalendarError> post_form(
    const http_client::Client& client, const std::string& url, const FormFields& fields,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

/// `what` + " (" + the status and its reason phrase + "): " + the redacted
/// body, in which none of `secrets` (see `secret_forms`) is left.
std::string refusal_text(std::string_view what, const http_client::Response& response,
                         const std::vector<std::string>& secrets);

/// Other with the sanitised decode error of `url`: a 2xx body that does not
/// read as what was expected.
errors::GoogleCalendarError undecodable_answer(const std::string& url);

inline bool is_success(int status) { return status >= 200 && status <= 299; }

/// A Calendar API request carrying `access_token` as a bearer token; a JSON
/// `body`, when given, is sent compact as application/json. At most
/// `k_calendar_answer_max_bytes` of the answer are kept.
http_client::Request api_request(std::string_view method, std::string url, std::string_view access_token,
                                 std::optional<std::string> body = std::nullopt);

/// Network with the sanitised transport error, whose URL shows no calendar id.
errors::GoogleCalendarError calendar_transport_error(const http_client::HttpError& error);

/// Sends a Calendar API request; no answer is `calendar_transport_error`.
base::Result<http_client::Response, errors::GoogleCalendarError> send_api(const http_client::Client& client,
                                                                         const http_client::Request& request);

/// Other "decode error": a 2xx Calendar API body that does not read as the
/// answer expected.
errors::GoogleCalendarError undecodable_api_answer();

}  // namespace integrations::google_calendar
