/*
 * Turns the environment name fixed at compile time into a BuildEnv and derives the application's
 * identity and link scheme from it. Parsing compares with the names that env_name returns, so both
 * directions share one spelling. Identity and scheme single out Qa alone.
 */
#include "app/app_env.hpp"

#include "lib/app_handle.hpp"

#ifndef LF_APP_ENV
#define LF_APP_ENV "local"
#endif

namespace app {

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
  // Reached only by a value that is none of the enumerators.
  return "local";
}

std::optional<BuildEnv> parse_env(std::string_view name) noexcept {
  // The comparison is case-sensitive: "qa" matches, "QA" gives none.
  for (const auto env : {BuildEnv::Local, BuildEnv::Qa, BuildEnv::Prod})
    if (env_name(env) == name) return env;
  return std::nullopt;
}

AppIdentity identity_for(BuildEnv env) {
  AppIdentity id;
  id.version = std::string(lib::package_version());
  id.package_name = "lumenfold-photographer";
  id.description = "Lumenfold Photographer Desktop App";
  if (env == BuildEnv::Qa) {
    id.product_name = "Lumenfold (QA)";
    id.identifier = "com.lumenfold.photographer.qa";
  } else {
    id.product_name = "Lumenfold";
    id.identifier = "com.lumenfold.photographer";
  }
  return id;
}

std::string deep_link_scheme_for(BuildEnv env) { return env == BuildEnv::Qa ? "lumenfold-qa" : "lumenfold"; }

}  // namespace app
