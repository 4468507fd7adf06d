#pragma once
// Safe text for failed HTTP requests and Google API errors: request URLs carry
// presigned signatures and credentials, Google bodies carry tokens, codes and
// event summaries, and Google API paths carry the user's calendar ids.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace http_client {
struct HttpError;
}

namespace error_redaction {

/// The standard reason phrase of an HTTP status, e.g. "Not Found" for 404;
/// none for a code without a registered phrase. The one table of phrases the
/// core has.
std::optional<std::string_view> reason_phrase(int status);

/// The status code and its standard reason phrase, e.g. "404 Not Found"; a
/// code without a registered phrase stands alone.
std::string status_text(int status);

/// The status code and its standard reason phrase, e.g. "400 Bad Request"; a
/// code without a registered phrase is followed by "<unknown status code>".
std::string status_with_reason(int status);

/// "<kind> error", with " (<status> <reason>)" for status errors,
/// " (response body exceeds <N> bytes)" for a body past its bound, and
/// " for <url>" when the URL is known; the URL loses its query, fragment and
/// user information.
std::string sanitize_request_err(const http_client::HttpError& error);

/// The parts of a Google error answer that say what went wrong, written
/// compactly with sorted keys: "error" (OAuth's text, or the APIs' object
/// cut to its numeric "code", "message", "status" and the "reason" of each
/// entry of "errors") and "error_description". Every other member is left
/// out, since it may echo the request. Each of `secrets` found inside a kept
/// text becomes "<redacted>". A body that is not a JSON object gives
/// "<unparseable error body>".
std::string redact_google_error_body(std::string_view body, std::span<const std::string> secrets = {});

/// `url` with every path segment after "/calendars/" replaced by
/// "<calendar-id>".
std::string redact_calendar_id_in_url(std::string_view url);

}  // namespace error_redaction
