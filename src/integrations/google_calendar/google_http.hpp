#pragma once
// The form posts of the OAuth endpoints and the safe texts of their failures:
// a transport failure only through the network-error sanitiser, a Google body
// only through its redaction.
#include <chrono>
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

/// A POST of `fields` form-encoded to `url`, with no authorization header.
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

/// `what` + " (" + the status and its reason phrase + "): " + the redacted body.
std::string refusal_text(std::string_view what, const http_client::Response& response);

/// Other with the sanitised decode error of `url`: a 2xx body that does not
/// read as what was expected.
errors::GoogleCalendarError undecodable_answer(const std::string& url);

inline bool is_success(int status) { return status >= 200 && status <= 299; }

}  // namespace integrations::google_calendar
