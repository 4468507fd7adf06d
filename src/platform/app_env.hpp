#pragma once
// The environment this program was built for. It fixes the application's
// identity (name, identifier, deep-link scheme) and the hosts its page may
// reach; the interface is built for the same environment.
#include <optional>
#include <string_view>

namespace platform {

enum class BuildEnv { Local, Qa, Prod };

/// The environment chosen when the program was configured.
BuildEnv build_env() noexcept;

/// "local", "qa" or "prod".
std::string_view env_name(BuildEnv env) noexcept;

/// The environment named by `name` exactly, or none.
std::optional<BuildEnv> parse_env(std::string_view name) noexcept;

}  // namespace platform
