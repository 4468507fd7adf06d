#pragma once
// The service's session-windows resource, played on 127.0.0.1 for tests and
// for the acceptance cases. It answers by engagement id:
//
//   eng-empty       {"data": []}
//   eng-500         500 with a text body
//   eng-malformed   a window without "cameraOffsetSeconds"
//   eng-bad-once    a window whose "windowStart" is no time, the first time
//                   it is asked; the standard windows after that
//   eng-stall       the standard windows after a pause of `k_stall`
//   anything else   the standard windows (below)
//
// and with 401 and a JSON body to any request whose Authorization header is
// not "Bearer test-token". It records what each request carried.
#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/loopback_server.hpp"

namespace test_support {

class SessionWindowsStandIn {
 public:
  static constexpr const char* k_token_header = "Bearer test-token";
  static constexpr std::chrono::milliseconds k_stall{5000};

  /// Two windows on body "cam-A" (offset -3 s): "s-ada" from
  /// 2024-05-01T09:55:00Z to 10:00:00Z and "s-ben" from 10:00:00Z to
  /// 10:05:00Z, with keys the reader must skip.
  static const char* standard_body();

  struct Request {
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;  // as received, in order
  };

  SessionWindowsStandIn();
  /// "http://127.0.0.1:<port>", the service base URL to configure.
  std::string base_url() const { return server_.url(""); }
  std::vector<Request> requests() const;

 private:
  bool first_bad_once();

  LoopbackServer server_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  bool bad_once_answered_ = false;
};

}  // namespace test_support
