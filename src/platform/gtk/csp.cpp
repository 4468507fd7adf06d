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
  return {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", h.analytics_ingestion}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"font-src", {"'self'", "data:"}},
      {"img-src",
       {"'self'", "asset:", "data:", "blob:", h.object_storage, h.google_sign_in, h.google_profile_images}},
      {"media-src", {"'self'", "asset:", "blob:"}},
      {"connect-src", std::move(connect)},
      {"frame-src", {"'self'", h.google_sign_in}},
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
