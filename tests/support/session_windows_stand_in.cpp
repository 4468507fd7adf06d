/*
 * Serves one GET route whose answer depends on the engagement id in the path. Each request that
 * matches is recorded first, then checked for its bearer token, and only then matched against the
 * special ids. `mutex_` guards the record and the one-time flag, since handlers and the test's own
 * thread use them concurrently.
 */
#include "support/session_windows_stand_in.hpp"

#include <httplib.h>

#include <utility>

namespace test_support {

const char* SessionWindowsStandIn::standard_body() {
  return R"({"data": [
    {"studentId": "s-ada", "windowStart": "2024-05-01T09:55:00Z", "windowEnd": "2024-05-01T10:00:00Z",
     "windowStartedAt": null, "cameraSerial": "sn-1", "cameraOffsetSeconds": -3, "cameraOffsetId": "cam-A",
     "note": {"nested": [1, 2, {"studentId": 7}]}},
    {"studentId": "s-ben", "windowStart": "2024-05-01T10:00:00Z", "windowEnd": "2024-05-01T10:05:00Z",
     "windowEndedAt": "2024-05-01T10:04:00Z", "cameraOffsetSeconds": -3.0, "cameraOffsetId": "cam-A"}
  ], "meta": {"count": 2}})";
}

SessionWindowsStandIn::SessionWindowsStandIn() {
  server_.routes().Get(
      R"(/api/photographer/engagements/([^/]+)/mobile-session-windows)",
      [this](const httplib::Request& request, httplib::Response& response) {
        Request seen{request.path, {}};
        for (const auto& [name, value] : request.headers) seen.headers.emplace_back(name, value);
        {
          // The lock ends with this block: `first_bad_once()` takes the same non-recursive mutex
          // later in the handler, and a stalled answer must not block `requests()`.
          const std::lock_guard lock(mutex_);
          requests_.push_back(std::move(seen));
        }
        // An absent header reads as an empty string and so gets 401 as well; the request is
        // already on record by then.
        if (request.get_header_value("Authorization") != k_token_header) {
          response.status = 401;
          response.set_content(R"({"message":"missing or wrong bearer token"})", "application/json");
          return;
        }
        const std::string engagement = request.matches[1];
        if (engagement == "eng-500") {
          response.status = 500;
          response.set_content("upstream exploded", "text/plain");
        } else if (engagement == "eng-empty") {
          response.set_content(R"({"data": []})", "application/json");
        } else if (engagement == "eng-malformed") {
          response.set_content(
              R"({"data": [{"studentId": "s-ada", "windowStart": "2024-05-01T09:55:00Z", "windowEnd": "2024-05-01T10:00:00Z"}]})",
              "application/json");
        } else if (engagement == "eng-bad-once" && first_bad_once()) {
          response.set_content(
              R"({"data": [{"studentId": "s-ada", "windowStart": "yesterday morning", "windowEnd": "2024-05-01T10:00:00Z",)"
              R"( "cameraOffsetSeconds": 0}]})",
              "application/json");
        } else {
          // The pause ends early when the server shuts down; its result is ignored, so the
          // standard body is set either way.
          if (engagement == "eng-stall") server_.pause(k_stall);
          response.set_content(standard_body(), "application/json");
        }
      });
  // Comes last, so the route exists before the first connection is accepted.
  server_.start();
}

bool SessionWindowsStandIn::first_bad_once() {
  const std::lock_guard lock(mutex_);
  // The exchange returns the old flag: false on the first call, giving true, and true from then
  // on. Under the lock, only one of two simultaneous requests gets the bad window.
  return !std::exchange(bad_once_answered_, true);
}

std::vector<SessionWindowsStandIn::Request> SessionWindowsStandIn::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace test_support
