#pragma once
// The constant configuration handed to the shell before it starts: who the
// application is, its one window and page, the page's security policy, the
// asset-protocol scope, the deep-link and self-update settings, the embedded
// interface and the grant of shell operations.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/app_env.hpp"
#include "platform/asset_set.hpp"
#include "platform/csp.hpp"
#include "platform/permissions.hpp"

namespace platform {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the data, cache and log folders
  std::string package_name;
  std::string description;
};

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
  BuildEnv env = BuildEnv::Local;
  AppIdentity identity;
  WindowConfig window;
  std::vector<CspDirective> csp;
  std::span<const std::string_view> asset_scope_patterns;
  std::vector<std::string> deep_link_schemes;
  UpdaterConfig updater;
  AssetSet assets;
  std::span<const GrantEntry> grant;
};

/// The identity of a build for `env`: the QA build carries its own name,
/// identifier and scheme; local and prod builds the production ones.
AppIdentity identity_for(BuildEnv env);

/// "lumenfold-qa" for a QA build, "lumenfold" for the others.
std::string deep_link_scheme_for(BuildEnv env);

/// The whole context of a build for `env` with `assets` as its interface.
/// Uses constants only and cannot fail.
AppContext build_context(BuildEnv env, AssetSet assets);

/// The policy text sent with the page stored under `page_key`: the declared
/// directives with the global script hashes and that page's inline-script
/// hashes added to "script-src".
std::string page_csp(const AppContext& context, std::string_view page_key);

}  // namespace platform
