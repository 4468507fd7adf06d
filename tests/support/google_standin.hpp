#pragma once
// Google's OAuth 2.0 endpoints and the entry of its Calendar API, played on
// 127.0.0.1 for tests and harness runs. It checks what it receives as Google
// would and keeps only the state the client relies on:
//
//   GET  /o/oauth2/v2/auth  the consent page: checks every parameter (400 with
//                           an HTML page for a bad one) and answers 302 to the
//                           redirect URI with a code, an error or a forged
//                           state, as `Consent` says
//   POST /token             the code grant checks the client, the code, the
//                           redirect URI and the S256 verifier; the refresh
//                           grant answers from its script first, then itself
//   POST /revoke            200, 400 or a slow 200, as `RevokeMode` says
//   /calendar/v3/...        401 with WWW-Authenticate for a bearer token it
//                           did not issue, that expired or was revoked; else
//                           a scripted answer, else the handler added with
//                           `on_api`, else the calendar data below, or 404
//
// The calendar data: each account's calendar list and each calendar's events,
// served in pages ("nextPageToken"); calendar creation (app-created scope);
// event PUT (update, 404 when absent), POST (insert, 409 when taken) and
// DELETE (404 when unknown, 410 once deleted), writes needing the events
// scope (403 with an insufficient_scope challenge otherwise).
//
// Every request is recorded.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/loopback_server.hpp"

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace test_support {

class GoogleStandIn {
 public:
  static constexpr const char* k_client_id = "4711-standin.apps.googleusercontent.com";
  static constexpr const char* k_client_secret = "GOCSPX-standin-client-secret";
  static constexpr const char* k_scope_read = "https://www.googleapis.com/auth/calendar.readonly";
  static constexpr const char* k_scope_events = "https://www.googleapis.com/auth/calendar.events";
  static constexpr const char* k_scope_app_created = "https://www.googleapis.com/auth/calendar.app.created";
  static constexpr const char* k_all_scopes =
      "openid email https://www.googleapis.com/auth/calendar.readonly "
      "https://www.googleapis.com/auth/calendar.events https://www.googleapis.com/auth/calendar.app.created";

  /// Who signs in on the consent page and how the sign-in ends.
  struct Consent {
    enum class Answer { Grant, Deny, Error, ForgedState };
    Answer answer = Answer::Grant;
    std::string error = "access_denied";  // the redirect's error, for Deny and Error
    std::string sub = "109876543210";
    std::string email = "ada@example.com";
    /// The scope text granted; none grants what was asked for.
    std::optional<std::string> granted_scope;
    bool refresh_token = true;
    bool id_token = true;
    std::uint64_t expires_in = 3599;
  };

  enum class RevokeMode { Ok, BadRequest, Slow };
  static constexpr std::chrono::seconds k_slow_revoke{8};

  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    /// Runs while the request is held, before the answer leaves: what
    /// happens elsewhere while a request is under way.
    std::function<void()> while_serving;
    /// Extra header fields; a 401 without any gets Google's invalid_token challenge.
    std::vector<std::pair<std::string, std::string>> headers;
  };

  struct Request {
    std::string method;
    std::string path;
    std::string raw_path;  // as sent, still percent-encoded
    std::string query;  // as sent, without "?"
    std::map<std::string, std::string> params;  // of the query, or of a form body
    std::string authorization;
    std::string body;
  };

  using ApiHandler = std::function<Answer(const Request& request, std::string_view account_sub)>;

  GoogleStandIn();
  ~GoogleStandIn();

  /// "http://127.0.0.1:<port>": the base of all four endpoints.
  std::string base_url() const { return server_.url(""); }

  void set_consent(Consent consent);
  void set_revoke_mode(RevokeMode mode);
  /// While on, /token and /revoke refuse every request with 400 and an error
  /// body that echoes it: the raw form in "error" and "error_description",
  /// and each field as a member of its own and inside "request".
  void echo_oauth_errors(bool on);
  /// Lifetime of the access tokens the refresh grant issues.
  void set_refresh_expires_in(std::uint64_t seconds);
  /// The next answer of the refresh grant, ahead of its own.
  void script_refresh(Answer answer);
  /// The next `count` API calls get 401 whatever their token.
  void reject_next_api_calls(int count);
  /// Serves `method` requests whose path matches `path_pattern` under
  /// /calendar/v3/ once the bearer token passed.
  void on_api(std::string method, std::string path_pattern, ApiHandler handler);

  /// The next API call whose token passes gets `answer`, ahead of everything
  /// else; several queue up.
  void script_api(Answer answer);

  /// An item (a JSON object with at least "id") of `sub`'s calendar list.
  void add_calendar(const std::string& sub, const std::string& item_json);
  /// Events (JSON objects with at least "id") appended to `calendar_id`.
  void add_events(const std::string& calendar_id, const std::vector<std::string>& items_json);
  /// Items per page of the calendar list and of the events list (250 each
  /// at first).
  void set_page_sizes(std::size_t calendar_list, std::size_t events);
  /// The events of `calendar_id` as stored, in order.
  std::vector<std::string> events_of(const std::string& calendar_id) const;

  /// A refresh token for `sub`, as an earlier sign-in would have left.
  std::string issue_refresh_token(const std::string& sub, const std::string& scope);
  /// An access token for `sub` living `life`, granting `scope`.
  std::string issue_access_token(const std::string& sub, std::chrono::seconds life,
                                 const std::string& scope = k_all_scopes);
  bool is_revoked(const std::string& token) const;

  std::vector<Request> requests() const;
  std::vector<Request> requests_to(std::string_view path) const;
  /// The client secret and every code, verifier and token that crossed the
  /// stand-in: none may show in a log or an error.
  std::vector<std::string> secrets() const;

 private:
  struct Code {
    std::string redirect_uri;
    std::string challenge;
    std::string scope;
    Consent consent;
  };
  struct Refresh {
    std::string sub;
    std::string scope;
    bool revoked = false;
  };
  struct Access {
    std::string sub;
    std::string scope;
    std::chrono::steady_clock::time_point expires_at;
    bool revoked = false;
  };
  struct Api {
    std::string method;
    std::regex path;
    ApiHandler handler;
  };

  Request record(const httplib::Request& request);
  void authorize(const Request& request, httplib::Response& response);
  Answer token(const Request& request);
  Answer code_grant(const Request& request);
  Answer refresh_grant(const Request& request);
  Answer revoke(const Request& request);
  Answer api(const Request& request);
  Answer calendar_data(const Request& request, const Access& access);
  Answer calendar_list_page(const Request& request, const std::string& sub);
  Answer events_page(const Request& request, const std::string& calendar_id);
  Answer create_calendar(const Request& request, const Access& access);
  Answer write_event(const Request& request, const Access& access, const std::string& calendar_id,
                     const std::string& event_id);
  std::string next_token(std::string_view prefix);
  std::string new_access_token_locked(const std::string& sub, std::chrono::seconds life, const std::string& scope);

  mutable std::mutex mutex_;
  Consent consent_;
  RevokeMode revoke_mode_ = RevokeMode::Ok;
  bool echo_oauth_errors_ = false;
  std::uint64_t refresh_expires_in_ = 3599;
  std::deque<Answer> refresh_script_;
  int api_rejections_ = 0;
  std::vector<Api> apis_;
  std::deque<Answer> api_script_;
  std::map<std::string, std::vector<std::string>> calendar_lists_;  // by sub
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> events_;  // by calendar: (id, JSON)
  std::map<std::string, std::set<std::string>> deleted_events_;  // by calendar
  std::set<std::string> app_created_calendars_;
  std::size_t calendar_page_size_ = 250;
  std::size_t events_page_size_ = 250;
  std::map<std::string, Code> codes_;
  std::map<std::string, Refresh> refresh_tokens_;
  std::map<std::string, Access> access_tokens_;
  std::set<std::string> secrets_;
  std::vector<Request> requests_;
  std::uint64_t counter_ = 0;
  std::string salt_;
  LoopbackServer server_;  // last: stops before the state above goes
};

}  // namespace test_support
