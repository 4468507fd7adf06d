#include "http_client/http_client.hpp"

#include <string>

#include "error_redaction/network.hpp"
#include "logging/log.hpp"

namespace http_client {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr milliseconds k_connect_timeout = seconds(10);
constexpr seconds k_tcp_keepalive{30};
constexpr milliseconds k_total_timeout = seconds(30);
constexpr milliseconds k_stall_timeout = seconds(60);

// Built on first use and never destroyed: threads still running at exit may
// hold a reference.
const Client& shared(const ClientSettings& settings, std::string_view failure_message) {
  return *new Client(build_or_default(settings, failure_message));
}

}  // namespace

Client build_or_default(const ClientSettings& settings, std::string_view failure_message) {
  auto built = Client::build(settings);
  if (built) return std::move(built).value();
  LF_ERROR("http_client", std::string(failure_message) + "; using the client's default settings instead: " +
                              error_redaction::sanitize_request_err(built.error()));
  return Client();
}

ClientSettings api_settings() {
  return ClientSettings{.connect_timeout = k_connect_timeout,
                        .tcp_keepalive = k_tcp_keepalive,
                        .total_timeout = k_total_timeout,
                        .read_timeout = std::nullopt,
                        .follow_redirects = true};
}

ClientSettings upload_settings() {
  // An upload's own time limit grows with its body (minutes for the largest
  // photos); a peer that takes the connection and then reads nothing is
  // given up after the stall limit instead of that whole time.
  return ClientSettings{.connect_timeout = k_connect_timeout,
                        .tcp_keepalive = k_tcp_keepalive,
                        .total_timeout = k_total_timeout,
                        .read_timeout = k_stall_timeout,
                        .follow_redirects = false};
}

ClientSettings transfer_no_redirect_settings() {
  // Model files are large: no bound on the whole download, only on a stall.
  return ClientSettings{.connect_timeout = k_connect_timeout,
                        .tcp_keepalive = k_tcp_keepalive,
                        .total_timeout = std::nullopt,
                        .read_timeout = k_stall_timeout,
                        .follow_redirects = false};
}

const Client& api() {
  static const Client& client = shared(api_settings(), "failed to build HTTP client");
  return client;
}

const Client& upload() {
  static const Client& client = shared(upload_settings(), "failed to build upload client");
  return client;
}

const Client& transfer_no_redirect() {
  static const Client& client = shared(transfer_no_redirect_settings(), "failed to build no-redirect transfer client");
  return client;
}

}  // namespace http_client
