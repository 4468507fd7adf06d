/*
 * Builds log and error text for failed HTTP requests and Google API answers, keeping only the
 * parts chosen here. One path turns a request error into a sentence: its kind picks a word, its
 * status goes through the phrase table, and its URL is parsed and stripped by libcurl. Another
 * parses an error body as JSON and builds a new object from a few known members, replacing the
 * caller's secrets in each copied string. Calendar ids in a URL are handled by a separate text
 * scan. The functions share no mutable state and need no call order.
 */
#include "error_redaction/network.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include "http_client/http_client.hpp"

namespace error_redaction {
namespace {

struct ReasonPhrase {
  int status;
  std::string_view text;
};

// Codes must stay unique, because the lookup returns the first match; their order has no effect on
// the result. The texts are string literals, so a view handed out by the lookup stays valid for
// the life of the program.
constexpr std::array k_reason_phrases{
    ReasonPhrase{100, "Continue"},
    ReasonPhrase{101, "Switching Protocols"},
    ReasonPhrase{102, "Processing"},
    ReasonPhrase{103, "Early Hints"},
    ReasonPhrase{200, "OK"},
    ReasonPhrase{201, "Created"},
    ReasonPhrase{202, "Accepted"},
    ReasonPhrase{203, "Non-Authoritative Information"},
    ReasonPhrase{204, "No Content"},
    ReasonPhrase{205, "Reset Content"},
    ReasonPhrase{206, "Partial Content"},
    ReasonPhrase{207, "Multi-Status"},
    ReasonPhrase{208, "Already Reported"},
    ReasonPhrase{226, "IM Used"},
    ReasonPhrase{300, "Multiple Choices"},
    ReasonPhrase{301, "Moved Permanently"},
    ReasonPhrase{302, "Found"},
    ReasonPhrase{303, "See Other"},
    ReasonPhrase{304, "Not Modified"},
    ReasonPhrase{305, "Use Proxy"},
    ReasonPhrase{307, "Temporary Redirect"},
    ReasonPhrase{308, "Permanent Redirect"},
    ReasonPhrase{400, "Bad Request"},
    ReasonPhrase{401, "Unauthorized"},
    ReasonPhrase{402, "Payment Required"},
    ReasonPhrase{403, "Forbidden"},
    ReasonPhrase{404, "Not Found"},
    ReasonPhrase{405, "Method Not Allowed"},
    ReasonPhrase{406, "Not Acceptable"},
    ReasonPhrase{407, "Proxy Authentication Required"},
    ReasonPhrase{408, "Request Timeout"},
    ReasonPhrase{409, "Conflict"},
    ReasonPhrase{410, "Gone"},
    ReasonPhrase{411, "Length Required"},
    ReasonPhrase{412, "Precondition Failed"},
    ReasonPhrase{413, "Payload Too Large"},
    ReasonPhrase{414, "URI Too Long"},
    ReasonPhrase{415, "Unsupported Media Type"},
    ReasonPhrase{416, "Range Not Satisfiable"},
    ReasonPhrase{417, "Expectation Failed"},
    ReasonPhrase{418, "I'm a teapot"},
    ReasonPhrase{421, "Misdirected Request"},
    ReasonPhrase{422, "Unprocessable Entity"},
    ReasonPhrase{423, "Locked"},
    ReasonPhrase{424, "Failed Dependency"},
    ReasonPhrase{425, "Too Early"},
    ReasonPhrase{426, "Upgrade Required"},
    ReasonPhrase{428, "Precondition Required"},
    ReasonPhrase{429, "Too Many Requests"},
    ReasonPhrase{431, "Request Header Fields Too Large"},
    ReasonPhrase{451, "Unavailable For Legal Reasons"},
    ReasonPhrase{500, "Internal Server Error"},
    ReasonPhrase{501, "Not Implemented"},
    ReasonPhrase{502, "Bad Gateway"},
    ReasonPhrase{503, "Service Unavailable"},
    ReasonPhrase{504, "Gateway Timeout"},
    ReasonPhrase{505, "HTTP Version Not Supported"},
    ReasonPhrase{506, "Variant Also Negotiates"},
    ReasonPhrase{507, "Insufficient Storage"},
    ReasonPhrase{508, "Loop Detected"},
    ReasonPhrase{510, "Not Extended"},
    ReasonPhrase{511, "Network Authentication Required"},
};

}  // namespace

std::optional<std::string_view> reason_phrase(int status) {
  for (const auto& phrase : k_reason_phrases)
    if (phrase.status == status) return phrase.text;
  return std::nullopt;
}

std::string status_text(int status) {
  std::string text = std::to_string(status);
  // With no phrase, neither the space nor anything else is added: 404 gives "404 Not Found", while
  // 299 gives just "299".
  if (const auto phrase = reason_phrase(status)) {
    text += ' ';
    text += *phrase;
  }
  return text;
}

std::string status_with_reason(int status) {
  std::string text = std::to_string(status);
  text += ' ';
  // Unlike status_text, the space is always followed by something: 299 gives "299 <unknown status
  // code>".
  text += reason_phrase(status).value_or("<unknown status code>");
  return text;
}

namespace {

std::string_view kind_word(http_client::ErrorKind kind) {
  using enum http_client::ErrorKind;
  // There is no default label, so a compiler that checks enum switches can point out an enumerator
  // added later. The return after the switch covers values outside the enumeration.
  switch (kind) {
    case Timeout: return "timeout";
    case Connect: return "connect";
    case Builder: return "builder";
    case Request: return "request";
    case Body: return "body";
    case Decode: return "decode";
    case Redirect:
    case Status:
    case Other: return "network";
  }
  return "network";
}

// Lets unique_ptr release the curl handle on every return path of safe_url, including the early
// ones.
struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The URL without query, fragment and user information; none when it does not
// parse, since then no part of it can be trusted to be free of secrets.
std::optional<std::string> safe_url(const std::string& text) {
  const std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  // The flag lets libcurl accept schemes it has no protocol support for; without it such a URL
  // would be refused and lost from the message.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_QUERY,
                               CURLUPART_FRAGMENT}) {
    // If a part cannot be cleared the whole URL is given up, so a partly stripped one is never
    // returned.
    if (curl_url_set(url.get(), part, nullptr, 0) != CURLUE_OK) return std::nullopt;
  }
  char* out = nullptr;
  if (curl_url_get(url.get(), CURLUPART_URL, &out, CURLU_NO_DEFAULT_PORT) != CURLUE_OK || !out) return std::nullopt;
  // The string from curl_url_get is owned by the caller and must be released with curl_free, so it
  // is copied first.
  std::string result(out);
  curl_free(out);
  return result;
}

using Json = nlohmann::json;

// Longest first, so a secret that holds a shorter one is replaced whole.
std::vector<std::string_view> longest_first(std::span<const std::string> secrets) {
  // The views point into the caller's strings, which must outlive the result. Empty secrets are
  // left out because an empty search text matches at every position, and the replacing loop in
  // without_secrets would then never end.
  std::vector<std::string_view> out;
  for (const auto& secret : secrets)
    if (!secret.empty()) out.emplace_back(secret);
  std::sort(out.begin(), out.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
  return out;
}

std::string without_secrets(std::string text, const std::vector<std::string_view>& secrets) {
  constexpr std::string_view k_redacted = "<redacted>";
  for (const auto secret : secrets) {
    // The search resumes after the placeholder just written, so a secret such as "redacted" does
    // not match inside it and loop forever.
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + k_redacted.size()))
      text.replace(at, secret.size(), k_redacted);
  }
  return text;
}

// Copies `from[key]` to `to[key]` when it is a string, without the secrets.
void keep_text(const Json& from, const char* key, Json& to, const std::vector<std::string_view>& secrets) {
  // A missing key or a value of another type leaves the target untouched. Secrets are looked for
  // in the decoded string, so JSON escapes in the body, such as "\/" for "/", do not hide a match.
  const auto found = from.find(key);
  if (found != from.end() && found->is_string()) to[key] = without_secrets(found->get<std::string>(), secrets);
}

// The APIs' error object: its numeric code, message, status and the reason
// of each listed error ("insufficientPermissions", "rateLimitExceeded").
Json kept_api_error(const Json& error, const std::vector<std::string_view>& secrets) {
  Json out = Json::object();
  // Only an integer is copied; a code sent as "403" or 403.5 is dropped.
  if (const auto code = error.find("code"); code != error.end() && code->is_number_integer()) out["code"] = *code;
  keep_text(error, "message", out, secrets);
  keep_text(error, "status", out, secrets);
  if (const auto errors = error.find("errors"); errors != error.end() && errors->is_array()) {
    Json reasons = Json::array();
    for (const auto& entry : *errors) {
      if (!entry.is_object()) continue;
      Json kept = Json::object();
      keep_text(entry, "reason", kept, secrets);
      // An entry without a string reason adds nothing, and "errors" itself is left out when no
      // reason was kept.
      if (!kept.empty()) reasons.push_back(std::move(kept));
    }
    if (!reasons.empty()) out["errors"] = std::move(reasons);
  }
  return out;
}

}  // namespace

std::string sanitize_request_err(const http_client::HttpError& error) {
  const std::optional<std::string> url = error.url ? safe_url(*error.url) : std::nullopt;
  // The reason is added only for the Status kind, whose word is "network": a 404 gives "network
  // error (404 Not Found)", followed by the URL if safe_url returned one.
  const std::optional<std::string> status =
      error.kind == http_client::ErrorKind::Status && error.status ? std::optional(status_text(*error.status))
                                                                   : std::nullopt;
  std::string text(kind_word(error.kind));
  text += " error";
  if (status) text += " (" + *status + ")";
  if (error.kind == http_client::ErrorKind::Body && error.body_limit)
    text += " (response body exceeds " + std::to_string(*error.body_limit) + " bytes)";
  if (url) text += " for " + *url;
  return text;
}

std::string redact_google_error_body(std::string_view body, std::span<const std::string> secrets) {
  // With exceptions off, malformed input yields a discarded value, which is not an object and so
  // takes the same exit as a valid array or number.
  const Json value = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) return "<unparseable error body>";  // also what a failed parse leaves
  const auto sorted_secrets = longest_first(secrets);
  Json kept = Json::object();
  if (const auto error = value.find("error"); error != value.end()) {
    // An "error" that is neither a string nor an object is left out. An object with nothing worth
    // keeping therefore gives "{}", not the unparseable text.
    if (error->is_string()) keep_text(value, "error", kept, sorted_secrets);
    if (error->is_object()) kept["error"] = kept_api_error(*error, sorted_secrets);
  }
  keep_text(value, "error_description", kept, sorted_secrets);
  // Replacing a secret may cut through a multi-byte character; the replace handler writes a
  // substitute for invalid UTF-8 where the default strict one would throw.
  return kept.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string redact_calendar_id_in_url(std::string_view url) {
  constexpr std::string_view k_marker = "/calendars/";
  std::string out;
  out.reserve(url.size());
  for (;;) {
    // Each round consumes at least the marker, so the loop ends. "/v3/calendars/a@b/events"
    // becomes "/v3/calendars/<calendar-id>/events".
    const auto at = url.find(k_marker);
    if (at == std::string_view::npos) break;
    out.append(url.substr(0, at + k_marker.size()));
    out += "<calendar-id>";
    url.remove_prefix(at + k_marker.size());
    const auto slash = url.find('/');
    // The slash stays in the remaining text because it may begin another marker: in
    // "/calendars/a/calendars/b" both ids are replaced. Without a further slash everything up to
    // the end is dropped, a query included.
    url.remove_prefix(slash == std::string_view::npos ? url.size() : slash);
  }
  out.append(url);
  return out;
}

}  // namespace error_redaction
