#include "support/google_standin.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <random>
#include <sstream>

namespace test_support {
namespace {

using Json = nlohmann::ordered_json;

// Written apart from the client's own encoder, so that the two check each other.
std::string base64url(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out;
}

std::string s256(std::string_view verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  return base64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::istringstream in{std::string(text)};
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

bool is_base64url(std::string_view text) {
  for (const char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

GoogleStandIn::Answer json_answer(int status, const Json& body) { return {status, body.dump(), "application/json", {}}; }

GoogleStandIn::Answer oauth_error(int status, std::string_view error, std::string_view description) {
  return json_answer(status, Json{{"error", error}, {"error_description", description}});
}

std::string param(const GoogleStandIn::Request& request, const std::string& key) {
  const auto found = request.params.find(key);
  return found == request.params.end() ? std::string() : found->second;
}

std::string encode(std::string_view text) { return httplib::detail::encode_query_param(std::string(text)); }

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
    if (answer.status == 401) res.set_header("WWW-Authenticate", R"(Bearer realm="https://accounts.google.com/", error="invalid_token")");
    res.set_content(answer.body, answer.content_type);
  };
  routes.Post("/token", [this, serve](const httplib::Request& req, httplib::Response& res) { serve(res, token(record(req))); });
  routes.Post("/revoke", [this, serve](const httplib::Request& req, httplib::Response& res) {
    const auto request = record(req);
    RevokeMode mode;
    {
      const std::lock_guard lock(mutex_);
      mode = revoke_mode_;
    }
    if (mode == RevokeMode::Slow) server_.pause(k_slow_revoke);
    serve(res, revoke(request));
  });
  const auto api_route = [this, serve](const httplib::Request& req, httplib::Response& res) { serve(res, api(record(req))); };
  routes.Get(R"(/calendar/v3/.*)", api_route);
  routes.Post(R"(/calendar/v3/.*)", api_route);
  routes.Put(R"(/calendar/v3/.*)", api_route);
  routes.Patch(R"(/calendar/v3/.*)", api_route);
  routes.Delete(R"(/calendar/v3/.*)", api_route);
  server_.start();
}

GoogleStandIn::~GoogleStandIn() = default;

void GoogleStandIn::set_consent(Consent consent) {
  const std::lock_guard lock(mutex_);
  consent_ = std::move(consent);
}

void GoogleStandIn::set_revoke_mode(RevokeMode mode) {
  const std::lock_guard lock(mutex_);
  revoke_mode_ = mode;
}

void GoogleStandIn::set_refresh_expires_in(std::uint64_t seconds) {
  const std::lock_guard lock(mutex_);
  refresh_expires_in_ = seconds;
}

void GoogleStandIn::script_refresh(Answer answer) {
  const std::lock_guard lock(mutex_);
  refresh_script_.push_back(std::move(answer));
}

void GoogleStandIn::reject_next_api_calls(int count) {
  const std::lock_guard lock(mutex_);
  api_rejections_ = count;
}

void GoogleStandIn::on_api(std::string method, std::string path_pattern, ApiHandler handler) {
  const std::lock_guard lock(mutex_);
  apis_.push_back(Api{std::move(method), std::regex(path_pattern), std::move(handler)});
}

std::string GoogleStandIn::next_token(std::string_view prefix) {
  return std::string(prefix) + std::to_string(++counter_) + "-" + salt_;
}

std::string GoogleStandIn::new_access_token_locked(const std::string& sub, std::chrono::seconds life) {
  auto token = next_token("ya29.standin-access-");
  access_tokens_[token] = Access{sub, std::chrono::steady_clock::now() + life, false};
  secrets_.insert(token);
  return token;
}

std::string GoogleStandIn::issue_refresh_token(const std::string& sub, const std::string& scope) {
  const std::lock_guard lock(mutex_);
  auto token = next_token("1//standin-refresh-");
  refresh_tokens_[token] = Refresh{sub, scope, false};
  secrets_.insert(token);
  return token;
}

std::string GoogleStandIn::issue_access_token(const std::string& sub, std::chrono::seconds life) {
  const std::lock_guard lock(mutex_);
  return new_access_token_locked(sub, life);
}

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

GoogleStandIn::Request GoogleStandIn::record(const httplib::Request& req) {
  Request request;
  request.method = req.method;
  request.path = req.path;
  const auto mark = req.target.find('?');
  if (mark != std::string::npos) request.query = req.target.substr(mark + 1);
  for (const auto& [key, value] : req.params) request.params[key] = value;
  if (req.get_header_value("Content-Type") == "application/x-www-form-urlencoded") {
    httplib::Params form;
    httplib::detail::parse_query_text(req.body, form);
    for (const auto& [key, value] : form) request.params[key] = value;
  }
  request.authorization = req.get_header_value("Authorization");
  request.body = req.body;
  const std::lock_guard lock(mutex_);
  for (const char* key : {"code", "code_verifier", "client_secret", "refresh_token", "token"})
    if (const auto found = request.params.find(key); found != request.params.end() && !found->second.empty())
      secrets_.insert(found->second);
  requests_.push_back(request);
  return request;
}

void GoogleStandIn::authorize(const Request& request, httplib::Response& response) {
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
  if (!asked.contains("openid") || !asked.contains("email") || !asked.contains(k_scope_read))
    return refuse("invalid_scope");
  if (param(request, "access_type") != "offline") return refuse("invalid_request: access_type");
  if (param(request, "prompt") != "select_account consent") return refuse("invalid_request: prompt");
  const std::string challenge = param(request, "code_challenge");
  if (param(request, "code_challenge_method") != "S256" || challenge.size() != 43 || !is_base64url(challenge))
    return refuse("invalid_request: code_challenge");
  const std::string state = param(request, "state");
  if (state.empty()) return refuse("invalid_request: state");
  if (request.params.contains("include_granted_scopes") && param(request, "include_granted_scopes") != "true")
    return refuse("invalid_request: include_granted_scopes");

  const std::lock_guard lock(mutex_);
  std::string location = redirect_uri + "?state=" + encode(state);
  switch (consent_.answer) {
    case Consent::Answer::Deny:
    case Consent::Answer::Error: location += "&error=" + encode(consent_.error); break;
    case Consent::Answer::ForgedState: location = redirect_uri + "?state=forged&code=4%2F0forged"; break;
    case Consent::Answer::Grant: {
      const auto code = next_token("4/0standin-code-");
      const std::string scope = consent_.granted_scope.value_or(param(request, "scope"));
      codes_[code] = Code{redirect_uri, challenge, scope, consent_};
      secrets_.insert(code);
      location += "&code=" + encode(code) + "&scope=" + encode(scope);
      break;
    }
  }
  response.status = 302;
  response.set_header("Location", location);
}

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
  const Code code = found->second;
  codes_.erase(found);  // one use only, whatever happens next
  if (param(request, "redirect_uri") != code.redirect_uri) return oauth_error(400, "redirect_uri_mismatch", "Bad Request");
  if (s256(param(request, "code_verifier")) != code.challenge)
    return oauth_error(400, "invalid_grant", "Invalid code verifier.");
  Json body;
  body["access_token"] = new_access_token_locked(code.consent.sub, std::chrono::seconds(code.consent.expires_in));
  body["expires_in"] = code.consent.expires_in;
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
  const auto found = refresh_tokens_.find(param(request, "refresh_token"));
  if (found == refresh_tokens_.end() || found->second.revoked)
    return oauth_error(400, "invalid_grant", "Token has been expired or revoked.");
  return json_answer(200, Json{{"access_token", new_access_token_locked(found->second.sub,
                                                                        std::chrono::seconds(refresh_expires_in_))},
                               {"expires_in", refresh_expires_in_},
                               {"scope", found->second.scope},
                               {"token_type", "Bearer"}});
}

GoogleStandIn::Answer GoogleStandIn::revoke(const Request& request) {
  const std::lock_guard lock(mutex_);
  if (revoke_mode_ == RevokeMode::BadRequest)
    return oauth_error(400, "invalid_token", "Token expired or revoked");
  const std::string token = param(request, "token");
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
  {
    const std::lock_guard lock(mutex_);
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
    for (const auto& api : apis_)
      if (api.method == request.method && std::regex_match(request.path, api.path)) handler = api.handler;
  }
  if (!handler) return json_answer(404, Json{{"error", {{"code", 404}, {"message", "Not Found"}}}});
  return handler(request, sub);
}

}  // namespace test_support
