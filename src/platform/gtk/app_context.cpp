#include "platform/gtk/app_context.hpp"

#include <cstdlib>

#include "platform/gtk/asset_scope.hpp"

#ifndef LF_SERVICE_API_BASE_URL
#define LF_SERVICE_API_BASE_URL ""
#endif

namespace platform::gtk {
namespace {

// The signing key pair of the release process; the private half never leaves
// it. Only builds that are shipped install updates.
constexpr std::string_view k_update_pubkey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXk6IDRCMUU3RjNBOTI4QjBDNUQKUldSZERJdVNPbjhlU3lmaW"
    "NSRnFNSDRQZlhtcmtpRjdhVmJ2SmZUNmRnL0FlU2NaV0NYcnZ1dmQK";

std::string download_host(app::BuildEnv env) {
  return env == app::BuildEnv::Qa ? "https://downloads.qa.lumenfold.com" : "https://downloads.lumenfold.com";
}

}  // namespace

AppContext build_context(app::BuildEnv env, AssetSet assets) {
  AppContext context;
  context.env = env;
  context.identity = app::identity_for(env);
  context.csp = declared_csp(csp_hosts_for(env, LF_SERVICE_API_BASE_URL));
  context.asset_scope_patterns = k_asset_scope_patterns;
  context.deep_link_schemes = {app::deep_link_scheme_for(env)};
  context.updater.endpoints = {download_host(env) + "/downloads/photographer/stable/latest.json"};
  context.updater.pubkey = std::string(k_update_pubkey);
  // A local build may follow a feed of the developer's own (a loopback stand-in
  // with its own key); shipped builds trust only the release key and host.
  if (env == app::BuildEnv::Local) {
    const char* feed = std::getenv("LUMENFOLD_UPDATE_FEED_URL");
    const char* pubkey = std::getenv("LUMENFOLD_UPDATE_PUBKEY");
    if (feed != nullptr && *feed != '\0') context.updater.endpoints = {feed};
    if (pubkey != nullptr && *pubkey != '\0') context.updater.pubkey = pubkey;
  }
  context.assets = assets;
  context.grant = main_window_grant();
  return context;
}

std::string page_csp(const AppContext& context, std::string_view page_key) {
  std::vector<std::string_view> hashes(context.assets.global_hashes.begin(), context.assets.global_hashes.end());
  const auto page = context.assets.hashes_of_page(page_key);
  hashes.insert(hashes.end(), page.begin(), page.end());
  return csp_text(context.csp, hashes);
}

}  // namespace platform::gtk
