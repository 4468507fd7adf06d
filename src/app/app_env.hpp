#pragma once
// The environment this program was built for. It fixes the application's
// identity (name, identifier, deep-link scheme) and the hosts its page may
// reach; the interface is built for the same environment.
#include <optional>
#include <string>
#include <string_view>

namespace app {

enum class BuildEnv { Local, Qa, Prod };

/// The environment chosen when the program was configured.
BuildEnv build_env() noexcept;

/// "local", "qa" or "prod".
std::string_view env_name(BuildEnv env) noexcept;

/// The environment named by `name` exactly, or none.
std::optional<BuildEnv> parse_env(std::string_view name) noexcept;

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;  // also names the data, cache and log folders
  std::string package_name;
  std::string description;
};

/// The identity of a build for `env`: the QA build carries its own name,
/// identifier and scheme; local and prod builds the production ones.
AppIdentity identity_for(BuildEnv env);

/// "lumenfold-qa" for a QA build, "lumenfold" for the others.
std::string deep_link_scheme_for(BuildEnv env);

}  // namespace app
