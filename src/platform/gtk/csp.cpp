#include "platform/gtk/csp.hpp"

namespace platform::gtk {
namespace {

// The origin of an http(s) URL: scheme, host and port, without a path.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string(url);
  const auto path = url.find('/', scheme_end + 3);
  return std::string(url.substr(0, path));
}

// The origin of `url` when it is plain HTTP on a loopback host, else empty:
// a local build frames documents only from its own stand-ins.
std::string loopback_http_origin(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (!url.starts_with(scheme)) return {};
  const auto origin = origin_of(url);
  auto authority = std::string_view(origin).substr(scheme.size());
  for (const std::string_view host : {"127.0.0.1", "localhost", "[::1]"}) {
    if (!authority.starts_with(host)) continue;
    const auto rest = authority.substr(host.size());
    if (rest.empty()) return origin;
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return {};
    for (const char c : rest.substr(1))
      if (c < '0' || c > '9') return {};
    return origin;
  }
  return {};
}

}  // namespace

CspHosts csp_hosts_for(app::BuildEnv env, std::string_view local_service_origin) {
  CspHosts hosts;
  hosts.api_gateway = "https://*.execute-api.us-east-1.amazonaws.com";
  hosts.object_storage = "https://*.amazonaws.com";
  hosts.identity_api = "https://cognito-idp.us-east-1.amazonaws.com";
  hosts.analytics_ingestion = "https://*.posthog.com";
  hosts.google_sign_in = "https://accounts.google.com";
  hosts.google_token = "https://oauth2.googleapis.com";
  hosts.google_profile_images = "https://lh3.googleusercontent.com";
  switch (env) {
    case app::BuildEnv::Local:
      // The local environment talks to the loopback stand-ins of the service
      // and of the identity service, each on a port of its own.
      hosts.service_origin = origin_of(local_service_origin);
      hosts.loopback_any_port = "http://127.0.0.1:*";
      // The stand-in serves the signed documents from its own origin.
      if (auto origin = loopback_http_origin(local_service_origin); !origin.empty())
        hosts.signed_documents.push_back(std::move(origin));
      break;
    case app::BuildEnv::Qa:
      hosts.service_origin = "https://qa.lumenfold.com";
      hosts.service_subdomains = "https://*.qa.lumenfold.com";
      break;
    case app::BuildEnv::Prod:
      hosts.service_origin = "https://lumenfold.com";
      hosts.service_subdomains = "https://*.lumenfold.com";
      break;
  }
  if (env != app::BuildEnv::Local) {
    // Presigned object-storage URLs name the bucket as the first label of the
    // host, in the global or the regional form; no other host of the cloud.
    hosts.signed_documents = {"https://*.s3.amazonaws.com", "https://*.s3.us-east-1.amazonaws.com"};
  }
  return hosts;
}

std::vector<CspDirective> declared_csp(const CspHosts& h) {
  std::vector<std::string> connect = {"'self'", "ipc:", "http://ipc.localhost"};
  if (!h.service_origin.empty()) connect.push_back(h.service_origin);
  if (!h.service_subdomains.empty()) connect.push_back(h.service_subdomains);
  if (!h.loopback_any_port.empty()) connect.push_back(h.loopback_any_port);
  for (const auto* host : {&h.api_gateway, &h.object_storage, &h.identity_api, &h.google_sign_in, &h.google_token,
                           &h.analytics_ingestion})
    connect.push_back(*host);
  std::vector<std::string> frame = {"'self'", h.google_sign_in};
  frame.insert(frame.end(), h.signed_documents.begin(), h.signed_documents.end());
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", h.analytics_ingestion}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src",
       {"'self'", "asset:", "data:", "blob:", h.object_storage, h.google_sign_in, h.google_profile_images}},
      {"media-src", {"'self'", "asset:", "blob:"}},
      {"connect-src", std::move(connect)},
      {"frame-src", std::move(frame)},
      {"object-src", {"'none'"}},
      {"base-uri", {"'self'"}},
      {"form-action", {"'self'"}},
  };
}

std::string csp_text(const std::vector<CspDirective>& directives, std::span<const std::string_view> script_hashes) {
  std::string text;
  for (const auto& directive : directives) {
    if (!text.empty()) text += "; ";
    text += directive.name;
    // Appended piece by piece: g++ 12 warns falsely about " " + text.
    for (const auto& source : directive.sources) {
      text += ' ';
      text += source;
    }
    if (directive.name == "script-src") {
      for (const auto hash : script_hashes) {
        text += ' ';
        text += hash;
      }
    }
  }
  return text;
}

}  // namespace platform::gtk
