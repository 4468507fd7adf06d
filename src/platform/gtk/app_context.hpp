#pragma once
// The constant configuration handed to the shell before it starts: who the
// application is, its one window and page, the page's security policy, the
// asset-protocol scope, the deep-link and self-update settings, the embedded
// interface and the grant of shell operations.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_env.hpp"
#include "platform/gtk/asset_set.hpp"
#include "platform/gtk/csp.hpp"
#include "platform/gtk/permissions.hpp"

namespace platform::gtk {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "Lumenfold Photographer";
  int width = 1280;
  int height = 800;
  int min_width = 900;
  int min_height = 600;
  bool resizable = true;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool drag_drop_enabled = true;
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;
  std::string pubkey;  // Base64 of a minisign public-key file
};

struct AppContext {
  app::BuildEnv env = app::BuildEnv::Local;
  app::AppIdentity identity;
  WindowConfig window;
  std::vector<CspDirective> csp;
  std::span<const std::string_view> asset_scope_patterns;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  AssetSet assets;
  std::span<const GrantEntry> grant;
};

/// The whole context of a build for `env` with `assets` as its interface.
/// Uses constants only (a local build also reads the update feed and key
/// from LUMENFOLD_UPDATE_FEED_URL and LUMENFOLD_UPDATE_PUBKEY) and cannot
/// fail.
AppContext build_context(app::BuildEnv env, AssetSet assets);

/// The policy text sent with the page stored under `page_key`: the declared
/// directives with the global script hashes and that page's inline-script
/// hashes added to "script-src".
std::string page_csp(const AppContext& context, std::string_view page_key);

}  // namespace platform::gtk
