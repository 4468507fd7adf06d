/*
 * Builds the HTTP requests for Google and turns their failures into errors whose text has gone
 * through redaction. Form posts run through post_form, Calendar API requests are built by
 * api_request and sent by send_api. Both hand back a response whatever its status, so the caller
 * must check the status before reading the body.
 */
#include "integrations/google_calendar/google_http.hpp"

#include "error_redaction/network.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"

namespace integrations::google_calendar {

std::vector<std::string> secret_forms(std::initializer_list<std::string_view> values) {
  std::vector<std::string> forms;
  for (const auto value : values) {
    // An empty text occurs everywhere, so it is useless as something to search for and cut.
    if (value.empty()) continue;
    forms.emplace_back(value);
    // The encoded form is added only if it differs: "a+b" gives "a+b" and "a%2Bb", while "abc"
    // gives one entry.
    if (auto encoded = percent_encode(value); encoded != value) forms.push_back(std::move(encoded));
  }
  return forms;
}

http_client::Request form_request(const std::string& url, const FormFields& fields) {
  http_client::Request request;
  request.method = "POST";
  request.url = url;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Accept", "application/json"}};
  request.body = form_body(fields);
  request.max_body_bytes = k_oauth_answer_max_bytes;
  return request;
}

base::Result<http_client::Response, errors::GoogleCalendarError> answer_of(
    base::Result<http_client::Response, http_client::HttpError> sent) {
  if (!sent) return base::fail(errors::GoogleCalendarError::network(error_redaction::sanitize_request_err(sent.error())));
  return std::move(sent).value();
}

base::Result<http_client::Response, errors::GoogleCalendarError> post_form(
    const http_client::Client& client, const std::string& url, const FormFields& fields,
    std::optional<std::chrono::milliseconds> time_limit) {
  auto request = form_request(url, fields);
  request.time_limit = time_limit;
  return answer_of(client.send(request));
}

std::string refusal_text(std::string_view what, const http_client::Response& response,
                         const std::vector<std::string>& secrets) {
  std::string text(what);
  text += " (" + error_redaction::status_with_reason(response.status) + "): ";
  text += error_redaction::redact_google_error_body(response.body, secrets);
  return text;
}

// Builds a decode error by hand, so that a bad body is worded by the same sanitiser as a transport
// failure.
errors::GoogleCalendarError undecodable_answer(const std::string& url) {
  return errors::GoogleCalendarError::other(
      error_redaction::sanitize_request_err(http_client::HttpError{http_client::ErrorKind::Decode, url, std::nullopt}));
}

http_client::Request api_request(std::string_view method, std::string url, std::string_view access_token,
                                 std::optional<std::string> body) {
  http_client::Request request;
  request.method = std::string(method);
  request.url = std::move(url);
  request.headers = {{"Authorization", "Bearer " + std::string(access_token)}, {"Accept", "application/json"}};
  request.max_body_bytes = k_calendar_answer_max_bytes;
  // A request without a body, such as the GETs of the listings, carries no content type.
  if (body) {
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(*body);
  }
  return request;
}

// Calendar API paths can contain a calendar id, often an email address, so a second pass removes
// it from the text the general sanitiser returns.
errors::GoogleCalendarError calendar_transport_error(const http_client::HttpError& error) {
  return errors::GoogleCalendarError::network(
      error_redaction::redact_calendar_id_in_url(error_redaction::sanitize_request_err(error)));
}

base::Result<http_client::Response, errors::GoogleCalendarError> send_api(const http_client::Client& client,
                                                                         const http_client::Request& request) {
  auto sent = client.send(request);
  if (!sent) return base::fail(calendar_transport_error(sent.error()));
  return std::move(sent).value();
}

// Passes no URL at all, so there is no calendar id to remove here.
errors::GoogleCalendarError undecodable_api_answer() {
  return errors::GoogleCalendarError::other(
      error_redaction::sanitize_request_err(http_client::HttpError{http_client::ErrorKind::Decode, std::nullopt, std::nullopt}));
}

}  // namespace integrations::google_calendar
