/*
 * Fetches mobile session windows over HTTP and stores them in an engagement's manifest, in two
 * halves that share no state. The fetch turns transport, status and decode failures into one error
 * kind, with text that is sanitised or cut short first. The store upserts window by window and
 * stamps the engagement's fetch time last, so the stamp only follows a complete write.
 */
#include "imaging/bucketing/session_windows.hpp"

#include "base/time_fmt.hpp"
#include "cache/manifest/mobile_sessions.hpp"
#include "error_redaction/network.hpp"
#include "http_client/http_client.hpp"
#include "imaging/bucketing/service_text.hpp"
#include "logging/log.hpp"

namespace imaging::bucketing {
namespace {

using errors::ImagingError;

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::imaging::bucketing";

base::Failure<ImagingError> cloud_fetch(std::string detail) {
  return base::fail(ImagingError(ImagingError::CloudFetch{std::move(detail)}));
}

}  // namespace

base::Result<mobile_session::MobileSessionWindowsResponse, ImagingError> http_fetch_session_windows_with_headers(
    const std::string& url, const lib::OrderedTextMap& auth_headers) {
  http_client::Request request;
  request.method = "GET";
  request.url = url;
  request.headers.assign(auth_headers.begin(), auth_headers.end());
  auto response = http_client::api().send(request);
  if (!response) return cloud_fetch(error_redaction::sanitize_request_err(response.error()));

  const int status = response.value().status;
  // Only 200 to 299 reaches the decoder; a 304 or a 404 becomes an error whose body excerpt stops
  // at 1024 bytes.
  if (status < 200 || status > 299)
    return cloud_fetch("HTTP " + error_redaction::status_text(status) + ": " +
                       quote_service_body(response.value().body));

  auto decoded = mobile_session::decode_mobile_session_windows(response.value().body);
  if (!decoded) {
    // The decoder's detail goes to the log alone; the caller gets a generic decode error built
    // from the error kind and the URL.
    LF_WARN("imaging::bucketing", "session windows: undecodable response: " + quote_service_body(decoded.error()));
    return cloud_fetch(error_redaction::sanitize_request_err(
        http_client::HttpError{http_client::ErrorKind::Decode, url, std::nullopt}));
  }
  return std::move(decoded).value();
}

base::Result<std::uint64_t, ImagingError> persist_session_windows(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::vector<mobile_session::MobileSessionWindow>& windows) {
  // Taken once before the loop so that the rows of one fetch carry an identical time.
  const std::string fetched_at = base::time_fmt::to_rfc3339(base::time_fmt::Instant::now());
  std::uint64_t written = 0;
  for (const auto& window : windows) {
    cache::manifest::NewMobileSessionRow row;
    row.engagement_id = std::string(engagement_id);
    row.student_id = window.student_id;
    row.window_start = window.window_start;
    row.window_end = window.window_end;
    row.camera_serial = window.camera_serial;
    row.camera_offset_seconds = window.camera_offset_seconds;
    row.camera_offset_id = window.camera_offset_id;
    row.fetched_at = fetched_at;
    auto upserted = cache::manifest::mobile_sessions::upsert_mobile_session(manifest, row);
    // Stops at the first failure: if the third of five windows fails, two stay written and the
    // fetch stamp below is not reached.
    if (!upserted) return base::fail(ImagingError(std::move(upserted).error()));
    ++written;
  }
  // Runs for an empty list too, so a fetch that found no windows is still stamped and returns 0.
  auto stamped = cache::manifest::mobile_sessions::update_last_mobile_session_fetch(manifest, engagement_id,
                                                                                   base::time_fmt::Instant::now());
  if (!stamped) return base::fail(ImagingError(std::move(stamped).error()));
  LF_INFO(k_log_target, "bucketing: persisted " + std::to_string(written) +
                            " mobile-session windows for engagement=" + std::string(engagement_id));
  return written;
}

}  // namespace imaging::bucketing
