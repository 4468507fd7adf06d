#pragma once
// The page's content security policy: the directives the application
// declares, and the text sent with a page once the script hashes are added.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_env.hpp"

namespace platform::gtk {

struct CspDirective {
  std::string name;
  std::vector<std::string> sources;
};

/// The hosts of one deployment, by the role they play for the page.
struct CspHosts {
  std::string service_origin;        // the service's web origin
  std::string service_subdomains;    // every HTTPS subdomain of it; empty: none
  std::string api_gateway;           // the cloud's regional API-gateway hosts
  std::string object_storage;        // the public object-storage hosts
  std::string identity_api;          // the identity provider's API host
  std::string analytics_ingestion;   // the product-analytics ingestion hosts
  std::string google_sign_in;
  std::string google_token;
  std::string google_profile_images;
  std::string loopback_any_port;     // local builds only: every loopback port (the stand-ins)
  // Where the service's signed documents are framed from: the object-storage
  // hosts of presigned URLs, one bucket label wide (local builds: the loopback
  // stand-in that serves them).
  std::vector<std::string> signed_documents;
};

/// The hosts of the deployment `env` talks to; `local_service_origin` is the
/// loopback stand-in's origin, used by the local environment.
CspHosts csp_hosts_for(app::BuildEnv env, std::string_view local_service_origin);

/// The eleven directives the application declares, in order.
std::vector<CspDirective> declared_csp(const CspHosts& hosts);

/// The policy text: directives joined by "; ", sources by single blanks, with
/// `script_hashes` appended to "script-src" in the order given.
std::string csp_text(const std::vector<CspDirective>& directives, std::span<const std::string_view> script_hashes);

}  // namespace platform::gtk
