#pragma once
// The core's HTTP traffic: a small request/response client on libcurl and the
// three process-wide clients every subsystem shares, one per kind of traffic.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace http_client {

/// What went wrong with a request, as coarse classes callers and the error
/// sanitiser can tell apart.
enum class ErrorKind : std::uint8_t {
  Timeout,   // a time-out of the client's settings expired
  Connect,   // resolving, connecting or the TLS handshake failed
  Builder,   // the client or the request could not be built (bad URL, header, setting)
  Request,   // sending the request or receiving the answer failed
  Body,      // reading the request body or handing over the response body failed
  Decode,    // the response could not be decoded
  Redirect,  // redirect handling failed (too many redirects)
  Status,    // the server answered with an error status
  Other,
};

/// An error of one HTTP request. `url` may hold secrets (presigned
/// signatures, user information): report it only through
/// `error_redaction::sanitize_request_err`.
struct HttpError {
  ErrorKind kind = ErrorKind::Other;
  std::optional<std::string> url;  // the request URL, when known
  std::optional<int> status;       // set for status errors only
  /// Set for a `Body` error whose response body passed the request's bound:
  /// that bound in bytes.
  std::optional<std::uint64_t> body_limit = std::nullopt;

  /// The error for a response whose status says the request failed.
  static HttpError status_error(std::string url, int status);
};

/// Header fields in order; names compare without regard to case.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
  int status = 0;
  std::string url;  // the URL that answered (after any redirects followed)
  Headers headers;  // of the final response only
  std::string body;  // empty when the request streamed its body to a sink; never longer than the bound

  /// The first value of header `name` (any case), if present.
  std::optional<std::string_view> header(std::string_view name) const;

  /// A status error (with `url` and `status`) for 4xx and 5xx answers.
  base::Result<void, HttpError> error_for_status() const;
};

/// Receives the response body as it arrives. `head` holds the status and
/// headers (its body stays empty). Returning false aborts the transfer with a
/// `Body` error.
using BodySink = std::function<bool(const Response& head, std::string_view chunk)>;

struct Request {
  std::string method = "GET";
  std::string url;
  Headers headers;
  std::string body;  // sent for POST, PUT and PATCH, and for any method when not empty
  std::optional<std::filesystem::path> body_file;  // streamed instead of `body` when set
  BodySink sink;  // when set, the body goes here instead of `Response::body`
  /// A limit on the whole of this request that replaces the client's total
  /// time-out for it, whether longer or shorter (an upload's limit grows with
  /// its body); reaching it is a `Timeout` error.
  std::optional<std::chrono::milliseconds> time_limit;
  /// The most bytes of response body kept in `Response::body`, in place of
  /// the client's `max_body_bytes`. One byte more ends the transfer at once
  /// with a `Body` error carrying the bound. A `sink` bounds what it takes.
  std::optional<std::size_t> max_body_bytes;
};

/// The bound on a response body kept in memory when neither the request nor
/// the client names one: far above any JSON answer of the service or Google
/// (which are kilobytes to a few megabytes), far below what an endless or
/// hostile answer would cost before a time-out ends it.
inline constexpr std::size_t k_default_max_body_bytes = 16 * 1024 * 1024;

/// How a client behaves. An absent time-out means none.
struct ClientSettings {
  std::optional<std::chrono::milliseconds> connect_timeout;
  std::optional<std::chrono::seconds> tcp_keepalive;
  std::optional<std::chrono::milliseconds> total_timeout;
  /// The longest wait with no byte moving in either direction; unlike the
  /// total time-out it lets a slow transfer run as long as data keeps coming.
  std::optional<std::chrono::milliseconds> read_timeout;
  /// Followed up to `k_max_redirects`; when false a 3xx answer is the response.
  bool follow_redirects = true;
  /// The bound on a response body kept in memory, for requests that name none.
  std::size_t max_body_bytes = k_default_max_body_bytes;
};

inline constexpr int k_max_redirects = 10;

/// An HTTP client: a set of settings plus a pool of idle connections. Safe
/// for concurrent `send` calls from any number of threads.
class Client {
 public:
  /// A client with default settings; never fails.
  Client();
  /// A client with `settings`, or a `Builder` error when they cannot be applied.
  static base::Result<Client, HttpError> build(ClientSettings settings);

  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  ~Client();

  const ClientSettings& settings() const;

  /// Performs one request. Any answer, whatever its status, is a response;
  /// only transport failures are errors.
  base::Result<Response, HttpError> send(const Request& request) const;

 private:
  struct Impl;
  explicit Client(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// `Client::build(settings)`; when that fails, logs `failure_message`, that
/// the default settings are used instead, and the sanitised build error, then
/// returns a default client.
Client build_or_default(const ClientSettings& settings, std::string_view failure_message);

/// The settings of the three shared clients.
ClientSettings api_settings();
ClientSettings upload_settings();
ClientSettings transfer_no_redirect_settings();

/// Calls to the service's HTTP API and to Google; follows redirects.
const Client& api();
/// Uploads to presigned object-storage URLs; never follows redirects.
const Client& upload();
/// Downloads of large files from presigned URLs: no total time-out, a stall
/// time-out instead; never follows redirects.
const Client& transfer_no_redirect();

/// The service base URL this build was configured with (may be empty).
std::string_view build_api_base_url();

/// The session-windows resource of `engagement_id` under the service base URL
/// of this build; none for an invalid id or a build without a service URL.
std::optional<std::string> mobile_session_windows_url(std::string_view engagement_id);
/// The same under `api_base_url`.
std::optional<std::string> mobile_session_windows_url(std::string_view engagement_id,
                                                      std::string_view api_base_url);

}  // namespace http_client
