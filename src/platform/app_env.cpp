#include "platform/app_env.hpp"

#ifndef LF_APP_ENV
#define LF_APP_ENV "local"
#endif

namespace platform {

BuildEnv build_env() noexcept {
  // The build refuses any other name, so this never falls back in practice.
  return parse_env(LF_APP_ENV).value_or(BuildEnv::Local);
}

std::string_view env_name(BuildEnv env) noexcept {
  switch (env) {
    case BuildEnv::Local: return "local";
    case BuildEnv::Qa: return "qa";
    case BuildEnv::Prod: return "prod";
  }
  return "local";
}

std::optional<BuildEnv> parse_env(std::string_view name) noexcept {
  for (const auto env : {BuildEnv::Local, BuildEnv::Qa, BuildEnv::Prod})
    if (env_name(env) == name) return env;
  return std::nullopt;
}

}  // namespace platform
