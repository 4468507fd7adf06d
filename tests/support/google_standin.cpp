/*
 * Runs a local HTTP server that plays Google's sign-in, token, revoke and Calendar endpoints for
 * tests, keeping its data in memory. Each request first goes through record(), which logs it and
 * collects its secrets, and then to authorize(), token(), revoke() or api(). A sign-in leaves a
 * one-time code, token() swaps that for access and refresh tokens, and api() checks the access
 * token before it serves scripted answers, registered handlers or the built-in calendar data.
 * Tests steer this from their own thread through setters and script queues, so state shared with
 * the request handlers is guarded by mutex_.
 */
#include "support/google_standin.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <sstream>

namespace test_support {
namespace {

using Json = nlohmann::ordered_json;

// Written apart from the client's own encoder, so that the two check each other.
std::string base64url(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the NUL that
  // EVP_EncodeBlock writes after the text. A 32-byte digest gives 4 * 11 + 1 = 45.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  // The returned length leaves out the NUL, so this drops it; the padding must go next, since the
  // URL form here carries none.
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

// Computes the PKCE S256 challenge for a verifier: SHA-256, then base64url of the raw 32 bytes,
// not of their hex form. code_grant() compares the result with the challenge saved at sign-in.
std::string s256(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

// Splits at runs of whitespace, so repeated, leading or trailing spaces give no empty words and an
// empty text gives an empty list.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Checks the alphabet only, and padding fails it. An empty text passes, so a caller has to check
// the length itself. The cast is needed because isalnum is undefined for negative char values.
bool is_base64url(std::string_view text) {
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

GoogleStandIn::Answer json_answer(int status, const Json& body) { return {status, body.dump(), "application/json", {}, {}}; }
GoogleStandIn::Answer json_answer_text(int status, std::string body) {
  return {status, std::move(body), "application/json", {}, {}};
}

// The OAuth endpoints report errors as two flat strings, unlike the nested error object that
// api_error() builds for the Calendar endpoints.
GoogleStandIn::Answer oauth_error(int status, std::string_view error, std::string_view description) {
  return json_answer(status, Json{{"error", error}, {"error_description", description}});
}

// A missing parameter and an empty one both come back as an empty string. Where the difference
// matters, as for include_granted_scopes, look into request.params directly.
std::string param(const GoogleStandIn::Request& request, const std::string& key) {
  const auto found = request.params.find(key);
  return found == request.params.end() ? std::string() : found->second;
}

std::string encode(std::string_view text) { return httplib::detail::encode_query_param(std::string(text)); }

// A careless server's refusal that quotes the request back.
GoogleStandIn::Answer echo_error(const GoogleStandIn::Request& request) {
  // The request's values are repeated in several places: the raw body inside both messages, the
  // decoded pairs in the description, top-level members, and a nested object. A client that hides
  // only one of these forms still shows the others.
  Json body{{"error", "invalid_request: " + request.body}};
  std::string values;
  Json fields = Json::object();
  for (const auto& [key, value] : request.params) {
    values += " " + key + " " + value;
    fields[key] = value;
    body[key] = value;
  }
  // Set after the loop, so a parameter named error_description or request cannot replace these two
  // members. One named error does replace the first message.
  body["error_description"] = "Could not handle " + request.body + ":" + values;
  body["request"] = std::move(fields);
  return json_answer(400, body);
}

}  // namespace

GoogleStandIn::GoogleStandIn() {
  std::random_device random;
  salt_ = std::to_string(random()) + std::to_string(random());
  secrets_.insert(k_client_secret);
  auto& routes = server_.routes();
  routes.Get("/o/oauth2/v2/auth", [this](const httplib::Request& req, httplib::Response& res) {
    authorize(record(req), res);
  });
  const auto serve = [](httplib::Response& res, const Answer& answer) {
    if (answer.while_serving) answer.while_serving();
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) res.set_header(name, value);
    // A 401 without headers of its own gets the default challenge. An answer scripted with any
    // header is sent just as scripted, which lets a test leave the challenge out or change it.
    if (answer.status == 401 && answer.headers.empty())
      res.set_header("WWW-Authenticate", R"(Bearer realm="https://accounts.google.com/", error="invalid_token")");
    res.set_content(answer.body, answer.content_type);
  };
  // Copies the flag and lets go of the lock at once, because token() and revoke() lock mutex_
  // again further down the same request.
  const auto echoing = [this] {
    const std::lock_guard lock(mutex_);
    return echo_oauth_errors_;
  };
  routes.Post("/token", [this, serve, echoing](const httplib::Request& req, httplib::Response& res) {
    const auto request = record(req);
    serve(res, echoing() ? echo_error(request) : token(request));
  });
  routes.Post("/revoke", [this, serve, echoing](const httplib::Request& req, httplib::Response& res) {
    const auto request = record(req);
    // Echo mode answers before revoke() is reached, so the token stays unrevoked and the revoke
    // mode has no effect.
    if (echoing()) return serve(res, echo_error(request));
    RevokeMode mode;
    {
      // The mode is copied in its own scope so that the pause below runs without mutex_. Holding
      // it there would block other requests and the test's own calls for the whole delay.
      const std::lock_guard lock(mutex_);
      mode = revoke_mode_;
    }
    // Slow only delays the answer; the token is still marked revoked afterwards.
    if (mode == RevokeMode::Slow) server_.pause(k_slow_revoke);
    serve(res, revoke(request));
  });
  const auto api_route = [this, serve](const httplib::Request& req, httplib::Response& res) { serve(res, api(record(req))); };
  routes.Get(R"(/calendar/v3/.*)", api_route);
  routes.Post(R"(/calendar/v3/.*)", api_route);
  routes.Put(R"(/calendar/v3/.*)", api_route);
  routes.Patch(R"(/calendar/v3/.*)", api_route);
  routes.Delete(R"(/calendar/v3/.*)", api_route);
  // Started last, so that no request can arrive before its route and the state set above are in
  // place.
  server_.start();
}

GoogleStandIn::~GoogleStandIn() = default;

// Applies to sign-ins that come later. A code already issued keeps its own copy of the consent, so
// its token exchange is not changed by this call.
void GoogleStandIn::set_consent(Consent consent) {
  const std::lock_guard lock(mutex_);
  consent_ = std::move(consent);
}

void GoogleStandIn::set_revoke_mode(RevokeMode mode) {
  const std::lock_guard lock(mutex_);
  revoke_mode_ = mode;
}

void GoogleStandIn::echo_oauth_errors(bool on) {
  const std::lock_guard lock(mutex_);
  echo_oauth_errors_ = on;
}

// Sets both the real life of access tokens made by later refreshes and the expires_in those
// answers report.
void GoogleStandIn::set_refresh_expires_in(std::uint64_t seconds) {
  const std::lock_guard lock(mutex_);
  refresh_expires_in_ = seconds;
}

// Queued answers are used in order, one for each refresh that passes the client check. They are
// given before the refresh token is looked up, so even an unknown token receives one.
void GoogleStandIn::script_refresh(Answer answer) {
  const std::lock_guard lock(mutex_);
  refresh_script_.push_back(std::move(answer));
}

// Sets the number of calls still to be rejected rather than adding to it; 0 ends the rejections.
// Rejected calls use up no scripted answers.
void GoogleStandIn::reject_next_api_calls(int count) {
  const std::lock_guard lock(mutex_);
  api_rejections_ = count;
}

// The pattern must match the whole path, without the query. When several registered handlers
// match, api() takes the one added last, so a test can override an earlier one.
void GoogleStandIn::on_api(std::string method, std::string path_pattern, ApiHandler handler) {
  const std::lock_guard lock(mutex_);
  apis_.push_back(Api{std::move(method), std::regex(path_pattern), std::move(handler)});
}

// The caller must hold mutex_, because counter_ is changed here without a lock. Codes, access
// tokens and refresh tokens share the counter, so a number is not used twice.
std::string GoogleStandIn::next_token(std::string_view prefix) {
  return std::string(prefix) + std::to_string(++counter_) + "-" + salt_;
}

// The caller must hold mutex_. Expiry is kept on the steady clock, so changes to the system time
// do not move it. A life of zero seconds gives a token that is already expired at its first use,
// which is how to test that case.
std::string GoogleStandIn::new_access_token_locked(const std::string& sub, std::chrono::seconds life,
                                                   const std::string& scope) {
  auto token = next_token("ya29.standin-access-");
  access_tokens_[token] = Access{sub, scope, std::chrono::steady_clock::now() + life, false};
  secrets_.insert(token);
  return token;
}

// Gives a test a working refresh token without the sign-in flow; refresh_grant() treats it like
// one issued for a code.
std::string GoogleStandIn::issue_refresh_token(const std::string& sub, const std::string& scope) {
  const std::lock_guard lock(mutex_);
  auto token = next_token("1//standin-refresh-");
  refresh_tokens_[token] = Refresh{sub, scope, false};
  secrets_.insert(token);
  return token;
}

std::string GoogleStandIn::issue_access_token(const std::string& sub, std::chrono::seconds life,
                                              const std::string& scope) {
  const std::lock_guard lock(mutex_);
  return new_access_token_locked(sub, life, scope);
}

// Scripted answers go only to calls that carry a valid access token, in the order queued, and come
// before registered handlers and the built-in calendar data.
void GoogleStandIn::script_api(Answer answer) {
  const std::lock_guard lock(mutex_);
  api_script_.push_back(std::move(answer));
}

// The item must be valid JSON with a string id, or parsing or reading it throws.
void GoogleStandIn::add_calendar(const std::string& sub, const std::string& item_json) {
  const auto item = Json::parse(item_json);
  const std::lock_guard lock(mutex_);
  // Besides the list entry, the calendar gets an event list, empty if new. Without one,
  // events_page() would answer 404 instead of an empty page.
  calendar_lists_[sub].push_back(item_json);
  (void)events_[item.at("id").get<std::string>()];
}

// Creates the event list if the calendar is unknown, but adds nothing to a calendar list. Texts
// are stored as given, and ids are not checked for duplicates: with two equal ids, later writes
// find the first.
void GoogleStandIn::add_events(const std::string& calendar_id, const std::vector<std::string>& items_json) {
  const std::lock_guard lock(mutex_);
  auto& events = events_[calendar_id];
  for (const auto& item : items_json) events.emplace_back(Json::parse(item).at("id").get<std::string>(), item);
}

// Sizes must be at least 1. With 0, a page of a list that has items would be empty and its next
// token would name the same offset, so a client would page forever.
void GoogleStandIn::set_page_sizes(std::size_t calendar_list, std::size_t events) {
  const std::lock_guard lock(mutex_);
  calendar_page_size_ = calendar_list;
  events_page_size_ = events;
}

std::vector<std::string> GoogleStandIn::events_of(const std::string& calendar_id) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  if (const auto found = events_.find(calendar_id); found != events_.end())
    for (const auto& [id, json] : found->second) out.push_back(json);
  return out;
}

// Reports only an explicit revocation. An expired token and one never issued here both give false.
bool GoogleStandIn::is_revoked(const std::string& token) const {
  const std::lock_guard lock(mutex_);
  if (const auto r = refresh_tokens_.find(token); r != refresh_tokens_.end()) return r->second.revoked;
  if (const auto a = access_tokens_.find(token); a != access_tokens_.end()) return a->second.revoked;
  return false;
}

std::vector<GoogleStandIn::Request> GoogleStandIn::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

// requests() returns a copy made under the lock, so moving entries out of it leaves the log
// intact. The path must be equal to the logged one, without the query.
std::vector<GoogleStandIn::Request> GoogleStandIn::requests_to(std::string_view path) const {
  std::vector<Request> out;
  for (auto& request : requests())
    if (request.path == path) out.push_back(std::move(request));
  return out;
}

std::vector<std::string> GoogleStandIn::secrets() const {
  const std::lock_guard lock(mutex_);
  return {secrets_.begin(), secrets_.end()};
}

// Keeps the path twice: path as httplib decoded it, and raw_path as it was sent, still
// percent-encoded. calendar_data() needs the second to tell a slash inside an id from a separator.
GoogleStandIn::Request GoogleStandIn::record(const httplib::Request& req) {
  Request request;
  request.method = req.method;
  request.path = req.path;
  const auto mark = req.target.find('?');
  request.raw_path = req.target.substr(0, mark);
  if (mark != std::string::npos) request.query = req.target.substr(mark + 1);
  // The map holds one value per name, so the last of several repeated parameters stays. Form
  // fields are added after the query and replace query values of the same name.
  for (const auto& [key, value] : req.params) request.params[key] = value;
  if (req.get_header_value("Content-Type") == "application/x-www-form-urlencoded") {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    for (const auto& [key, value] : form) request.params[key] = value;
  }
  request.authorization = req.get_header_value("Authorization");
  request.body = req.body;
  const std::lock_guard lock(mutex_);
  // Values the client sends count as secrets even if they were never issued here, such as the code
  // verifier. Empty ones are left out, since an empty string is found in any text.
  for (const char* key : {"code", "code_verifier", "client_secret", "refresh_token", "token"})
    if (const auto found = request.params.find(key); found != request.params.end() && !found->second.empty())
      secrets_.insert(found->second);
  // Logged before the request is judged, so refused requests appear in requests() too.
  requests_.push_back(request);
  return request;
}

void GoogleStandIn::authorize(const Request& request, httplib::Response& response) {
  // Refusals are shown as a page, not sent back by redirect, so the client's loopback listener
  // hears nothing of them. Only an accepted request leads to the redirect at the end.
  const auto refuse = [&](std::string_view why) {
    response.status = 400;
    response.set_content("<html><body><h1>Error 400: " + std::string(why) + "</h1></body></html>", "text/html");
  };
  static const std::regex k_loopback(R"(http://127\.0\.0\.1:[0-9]{1,5})");
  const std::string redirect_uri = param(request, "redirect_uri");
  if (param(request, "client_id") != k_client_id) return refuse("invalid_client");
  if (!std::regex_match(redirect_uri, k_loopback)) return refuse("redirect_uri_mismatch");
  if (param(request, "response_type") != "code") return refuse("unsupported_response_type");
  const auto scopes = words(param(request, "scope"));
  const std::set<std::string> known{"openid", "email", k_scope_read, k_scope_events, k_scope_app_created};
  const std::set<std::string> asked(scopes.begin(), scopes.end());
  for (const auto& scope : scopes)
    if (!known.contains(scope)) return refuse("invalid_scope");
  // These three scopes are required in any order; the events and app-created scopes are optional.
  if (!asked.contains("openid") || !asked.contains("email") || !asked.contains(k_scope_read))
    return refuse("invalid_scope");
  if (param(request, "access_type") != "offline") return refuse("invalid_request: access_type");
  if (param(request, "prompt") != "select_account consent") return refuse("invalid_request: prompt");
  const std::string challenge = param(request, "code_challenge");
  // A SHA-256 digest of 32 bytes makes 44 base64 characters including one padding sign, hence 43
  // without it.
  if (param(request, "code_challenge_method") != "S256" || challenge.size() != 43 || !is_base64url(challenge))
    return refuse("invalid_request: code_challenge");
  const std::string state = param(request, "state");
  if (state.empty()) return refuse("invalid_request: state");
  // Leaving the parameter out is accepted, but sending it with anything other than true, even
  // empty, is refused.
  if (request.params.contains("include_granted_scopes") && param(request, "include_granted_scopes") != "true")
    return refuse("invalid_request: include_granted_scopes");

  const std::lock_guard lock(mutex_);
  std::string location = redirect_uri + "?state=" + encode(state);
  switch (consent_.answer) {
    case Consent::Answer::Deny:
    case Consent::Answer::Error: location += "&error=" + encode(consent_.error); break;
    // Replaces the whole address, dropping the real state. The code in it was never stored, so a
    // client that ignored the wrong state would get invalid_grant from code_grant().
    case Consent::Answer::ForgedState: location = redirect_uri + "?state=forged&code=4%2F0forged"; break;
    case Consent::Answer::Grant: {
      const auto code = next_token("4/0standin-code-");
      // The consent may grant other scopes than were asked for, for example fewer. The result is
      // reported in the redirect and carried by the tokens, so the API checks follow what was
      // granted.
      const std::string scope = consent_.granted_scope.value_or(param(request, "scope"));
      // The redirect URI and challenge are kept with the code because the exchange must prove it
      // comes from the same sign-in.
      codes_[code] = Code{redirect_uri, challenge, scope, consent_};
      secrets_.insert(code);
      location += "&code=" + encode(code) + "&scope=" + encode(scope);
      break;
    }
  }
  response.status = 302;
  response.set_header("Location", location);
}

// Checks the client before looking at the grant, and takes no lock itself because both grant
// methods do.
GoogleStandIn::Answer GoogleStandIn::token(const Request& request) {
  if (param(request, "client_id") != k_client_id || param(request, "client_secret") != k_client_secret)
    return oauth_error(401, "invalid_client", "The OAuth client was not found.");
  const std::string grant = param(request, "grant_type");
  if (grant == "authorization_code") return code_grant(request);
  if (grant == "refresh_token") return refresh_grant(request);
  return oauth_error(400, "unsupported_grant_type", "Invalid grant_type: " + grant);
}

GoogleStandIn::Answer GoogleStandIn::code_grant(const Request& request) {
  const std::lock_guard lock(mutex_);
  const auto found = codes_.find(param(request, "code"));
  if (found == codes_.end()) return oauth_error(400, "invalid_grant", "Malformed auth code.");
  // A copy, because erasing the entry invalidates the iterator and the fields are still needed
  // below. A failed check further down therefore costs the client its code, and a second try gets
  // invalid_grant.
  const Code code = found->second;
  codes_.erase(found);  // one use only, whatever happens next
  if (param(request, "redirect_uri") != code.redirect_uri) return oauth_error(400, "redirect_uri_mismatch", "Bad Request");
  if (s256(param(request, "code_verifier")) != code.challenge)
    return oauth_error(400, "invalid_grant", "Invalid code verifier.");
  Json body;
  body["access_token"] =
      new_access_token_locked(code.consent.sub, std::chrono::seconds(code.consent.expires_in), code.scope);
  body["expires_in"] = code.consent.expires_in;
  // A consent can withhold the refresh token; the answer then has no such member at all, rather
  // than an empty one.
  if (code.consent.refresh_token) {
    auto refresh = next_token("1//standin-refresh-");
    refresh_tokens_[refresh] = Refresh{code.consent.sub, code.scope, false};
    secrets_.insert(refresh);
    body["refresh_token"] = refresh;
  }
  body["scope"] = code.scope;
  body["token_type"] = "Bearer";
  if (code.consent.id_token) {
    const Json header{{"alg", "RS256"}, {"kid", "standin"}, {"typ", "JWT"}};
    const Json claims{{"iss", "https://accounts.google.com"}, {"aud", k_client_id}, {"sub", code.consent.sub},
                      {"email", code.consent.email}, {"email_verified", true}};
    // The third part is a fixed text, not a signature over the first two, so a client that
    // verified signatures would reject this token.
    auto id_token = base64url(header.dump()) + "." + base64url(claims.dump()) + ".c2lnbmF0dXJl";
    secrets_.insert(id_token);
    body["id_token"] = std::move(id_token);
  }
  return json_answer(200, body);
}

GoogleStandIn::Answer GoogleStandIn::refresh_grant(const Request& request) {
  const std::lock_guard lock(mutex_);
  if (!refresh_script_.empty()) {
    auto answer = std::move(refresh_script_.front());
    refresh_script_.pop_front();
    return answer;
  }
  // The refresh token is not replaced on use: the answer holds only a new access token, and the
  // same refresh token works until it is revoked.
  const auto found = refresh_tokens_.find(param(request, "refresh_token"));
  if (found == refresh_tokens_.end() || found->second.revoked)
    return oauth_error(400, "invalid_grant", "Token has been expired or revoked.");
  return json_answer(200, Json{{"access_token", new_access_token_locked(found->second.sub,
                                                                        std::chrono::seconds(refresh_expires_in_),
                                                                        found->second.scope)},
                               {"expires_in", refresh_expires_in_},
                               {"scope", found->second.scope},
                               {"token_type", "Bearer"}});
}

GoogleStandIn::Answer GoogleStandIn::revoke(const Request& request) {
  const std::lock_guard lock(mutex_);
  // Leaves the token as it was, so is_revoked() stays false after this refusal.
  if (revoke_mode_ == RevokeMode::BadRequest)
    return oauth_error(400, "invalid_token", "Token expired or revoked");
  const std::string token = param(request, "token");
  // Only the token named is marked. Revoking a refresh token leaves access tokens already made
  // from it working, and an unknown token still gets a 200.
  if (const auto r = refresh_tokens_.find(token); r != refresh_tokens_.end()) r->second.revoked = true;
  if (const auto a = access_tokens_.find(token); a != access_tokens_.end()) a->second.revoked = true;
  return json_answer(200, Json::object());
}

GoogleStandIn::Answer GoogleStandIn::api(const Request& request) {
  const auto unauthorized = json_answer(
      401, Json{{"error", {{"code", 401}, {"message", "Request had invalid authentication credentials."},
                           {"status", "UNAUTHENTICATED"}}}});
  ApiHandler handler;
  std::string sub;
  Access access;
  {
    const std::lock_guard lock(mutex_);
    // Comes before the token check, so a rejection is used up even by a call whose token would
    // have failed anyway.
    if (api_rejections_ > 0) {
      --api_rejections_;
      return unauthorized;
    }
    constexpr std::string_view k_bearer = "Bearer ";
    if (!request.authorization.starts_with(k_bearer)) return unauthorized;
    const auto found = access_tokens_.find(request.authorization.substr(k_bearer.size()));
    if (found == access_tokens_.end() || found->second.revoked ||
        found->second.expires_at <= std::chrono::steady_clock::now())
      return unauthorized;
    sub = found->second.sub;
    access = found->second;
    if (!api_script_.empty()) {
      auto answer = std::move(api_script_.front());
      api_script_.pop_front();
      return answer;
    }
    // There is no break, so the last match wins. Patterns see the decoded path, unlike the raw one
    // calendar_data() uses.
    for (const auto& api : apis_)
      if (api.method == request.method && std::regex_match(request.path, api.path)) handler = api.handler;
  }
  if (!handler) return calendar_data(request, access);
  return handler(request, sub);
}

namespace {

// Builds the nested Calendar error, with the reason inside a one-element list. Json::array makes
// that list explicit, where braces alone leave nlohmann to choose between array and object.
GoogleStandIn::Answer api_error(int status, std::string_view message, std::string_view reason) {
  return json_answer(status, Json{{"error", {{"code", status},
                                             {"message", message},
                                             {"errors", Json::array({{{"domain", "global"}, {"reason", reason}, {"message", message}}})}}}});
}

GoogleStandIn::Answer not_found() { return api_error(404, "Not Found", "notFound"); }

GoogleStandIn::Answer insufficient_scope() {
  auto answer = json_answer(
      403, Json{{"error", {{"code", 403},
                           {"message", "Request had insufficient authentication scopes."},
                           {"errors", Json::array({{{"domain", "global"}, {"reason", "insufficientPermissions"},
                                                    {"message", "Insufficient Permission"}}})},
                           {"status", "PERMISSION_DENIED"}}}});
  // The challenge names the events scope whichever call was refused, including the creation of a
  // calendar.
  answer.headers = {{"WWW-Authenticate",
                     R"(Bearer realm="https://accounts.google.com/", error="insufficient_scope", scope="https://www.googleapis.com/auth/calendar.events")"}};
  return answer;
}

// Compares whole words, so a scope that is merely the beginning of a granted one does not count.
bool grants(const std::string& scope_text, std::string_view scope) {
  for (const auto& word : words(scope_text))
    if (word == scope) return true;
  return false;
}

// A page of `items` (JSON texts) from the offset a page token names; the
// tokens hold characters a client must percent-encode.
template <class Item, class Text>
std::string page_of(const std::vector<Item>& items, Text text_of, std::size_t from, std::size_t size,
                    std::string_view kind) {
  std::string body = "{\"kind\":\"" + std::string(kind) + "\",\"items\":[";
  // With 5 items and a size of 2, the pages start at 0, 2 and 4. The first two carry the tokens
  // Cg/2+= and Cg/4+=, and the last has none. An offset past the end gives an empty last page.
  const std::size_t to = std::min(items.size(), from + size);
  for (std::size_t i = from; i < to; ++i) {
    if (i > from) body += ',';
    body += text_of(items[i]);
  }
  body += ']';
  if (to < items.size()) body += ",\"nextPageToken\":\"Cg/" + std::to_string(to) + "+=\"";
  body += '}';
  return body;
}

// No token means the first page; nullopt means a malformed one, which callers answer with 400. A
// client that sends the plus sign unencoded ends up here too, because it is decoded to a space.
std::optional<std::size_t> page_offset(const GoogleStandIn::Request& request) {
  const auto token = param(request, "pageToken");
  if (token.empty()) return 0;
  // Nine digits at most keep the number within range for stoul, which would otherwise throw.
  static const std::regex k_token(R"(Cg/([0-9]{1,9})\+=)");
  std::smatch match;
  if (!std::regex_match(token, match, k_token)) return std::nullopt;
  return static_cast<std::size_t>(std::stoul(match[1].str()));
}

// The false keeps a plus sign as it is, since it stands for a space only in queries and forms, not
// in a path.
std::string decoded(const std::string& segment) { return httplib::detail::decode_url(segment, false); }

}  // namespace

GoogleStandIn::Answer GoogleStandIn::calendar_data(const Request& request, const Access& access) {
  static const std::regex k_events(R"(/calendar/v3/calendars/([^/]+)/events(?:/([^/]+))?)");
  std::smatch match;
  if (request.method == "GET" && request.raw_path == "/calendar/v3/users/me/calendarList")
    return calendar_list_page(request, access.sub);
  if (request.method == "POST" && request.raw_path == "/calendar/v3/calendars") return create_calendar(request, access);
  // Matched before decoding, so an id sent as a%2Fb stays one segment and becomes a/b only below.
  // Decoding first would split it in two.
  if (!std::regex_match(request.raw_path, match, k_events)) return not_found();
  const std::string calendar_id = decoded(match[1].str());
  // An empty event id stands for the collection itself, which write_event() relies on to tell a
  // create from a change.
  const std::string event_id = match[2].matched ? decoded(match[2].str()) : std::string();
  if (request.method == "GET" && event_id.empty()) return events_page(request, calendar_id);
  return write_event(request, access, calendar_id, event_id);
}

GoogleStandIn::Answer GoogleStandIn::calendar_list_page(const Request& request, const std::string& sub) {
  const auto from = page_offset(request);
  if (!from) return api_error(400, "Invalid page token value.", "invalid");
  const std::lock_guard lock(mutex_);
  // An account without calendars gets an empty list, not a 404.
  const auto found = calendar_lists_.find(sub);
  const std::vector<std::string> none;
  return json_answer_text(200, page_of(found == calendar_lists_.end() ? none : found->second,
                                       [](const std::string& item) -> const std::string& { return item; }, *from,
                                       calendar_page_size_, "calendar#calendarList"));
}

GoogleStandIn::Answer GoogleStandIn::events_page(const Request& request, const std::string& calendar_id) {
  // The time window must be given but is not applied: events come back in stored order, whatever
  // their times. A test that depends on the window has to add just the events inside it.
  if (param(request, "singleEvents") != "true" || param(request, "orderBy") != "startTime" ||
      param(request, "timeMin").empty() || param(request, "timeMax").empty())
    return api_error(400, "Bad Request", "badRequest");
  const auto from = page_offset(request);
  if (!from) return api_error(400, "Invalid page token value.", "invalid");
  const std::lock_guard lock(mutex_);
  const auto found = events_.find(calendar_id);
  if (found == events_.end()) return not_found();
  return json_answer_text(200, page_of(found->second,
                                       [](const auto& event) -> const std::string& { return event.second; }, *from,
                                       events_page_size_, "calendar#events"));
}

GoogleStandIn::Answer GoogleStandIn::create_calendar(const Request& request, const Access& access) {
  if (!grants(access.scope, k_scope_app_created)) return insufficient_scope();
  // Parsing without exceptions turns bad JSON into a discarded value, which fails the is_object
  // check and becomes a 400.
  const auto body = Json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("summary") || !body["summary"].is_string())
    return api_error(400, "Missing summary.", "required");
  const std::lock_guard lock(mutex_);
  // Numbered per stand-in, so that a script can name the calendar it will get.
  const auto id = "lumenfold-" + std::to_string(app_created_calendars_.size() + 1) + "@group.calendar.google.com";
  // Two forms of the same calendar: this one is the answer, while the entry below is what later
  // calendar list pages show.
  const Json created{{"kind", "calendar#calendar"}, {"id", id}, {"summary", body["summary"]}, {"timeZone", "UTC"}};
  const Json item{{"kind", "calendar#calendarListEntry"}, {"id", id}, {"summary", body["summary"]},
                  {"backgroundColor", "#9fe1e7"}, {"accessRole", "owner"}};
  calendar_lists_[access.sub].push_back(item.dump());
  (void)events_[id];
  // Remembered so that a token with only the app-created scope may write events here, but not in
  // calendars set up by add_calendar().
  app_created_calendars_.insert(id);
  return json_answer(200, created);
}

GoogleStandIn::Answer GoogleStandIn::write_event(const Request& request, const Access& access,
                                                 const std::string& calendar_id, const std::string& event_id) {
  const std::lock_guard lock(mutex_);
  // Checked before the calendar is looked up, so a caller without the right scope gets 403 even
  // for a calendar that does not exist.
  const bool may_write = grants(access.scope, k_scope_events) ||
                         (grants(access.scope, k_scope_app_created) && app_created_calendars_.contains(calendar_id));
  if (!may_write) return insufficient_scope();
  const auto calendar = events_.find(calendar_id);
  if (calendar == events_.end()) return not_found();
  auto& events = calendar->second;
  // Finds the first event with this id. The iterator must be used before the list is changed, as
  // erasing or appending can invalidate it.
  const auto stored = [&](const std::string& id) {
    return std::find_if(events.begin(), events.end(), [&](const auto& event) { return event.first == id; });
  };
  if (request.method == "DELETE") {
    if (event_id.empty()) return not_found();
    const auto found = stored(event_id);
    // An event deleted earlier gives 410, one that was never there 404, so a client can tell the
    // two apart.
    if (found == events.end())
      return deleted_events_[calendar_id].contains(event_id) ? api_error(410, "Resource has been deleted", "deleted")
                                                              : not_found();
    events.erase(found);
    deleted_events_[calendar_id].insert(event_id);
    return Answer{204, "", "application/json", {}, {}};
  }
  auto body = Json::parse(request.body, nullptr, false);
  if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
    return api_error(400, "Invalid resource id value.", "invalid");
  const std::string id = body["id"].get<std::string>();
  // Added before storing, so the answer and later event pages both carry the link, replacing any
  // the client sent.
  body["htmlLink"] = "https://www.google.com/calendar/event?eid=" + id;
  if (request.method == "PUT") {
    // The id in the body must repeat the one in the path, so an update cannot rename an event. Nor
    // can it create one: an unknown id gives 404.
    if (event_id.empty() || id != event_id) return api_error(400, "Invalid resource id value.", "invalid");
    const auto found = stored(event_id);
    if (found == events.end()) return not_found();
    // Replaces the whole event; members missing from the new body are gone. Its place in the list
    // stays the same.
    found->second = body.dump();
    return json_answer(200, body);
  }
  if (request.method == "POST" && event_id.empty()) {
    if (stored(id) != events.end()) return api_error(409, "The requested identifier already exists.", "duplicate");
    // A deleted id may be used again. Forgetting the old deletion keeps an id from being listed as
    // both stored and deleted.
    deleted_events_[calendar_id].erase(id);
    events.emplace_back(id, body.dump());
    return json_answer(200, body);
  }
  // Reached by methods without a rule here, such as PATCH, and by a POST to a single event's path.
  return not_found();
}

}  // namespace test_support
