/*
 * Starts from default settings and derives one flag from the environment.
 */
#include "app/core_config.hpp"

namespace app {

lib::AppConfig core_config_for(BuildEnv env) {
  lib::AppConfig config;
  config.allow_loopback_model_urls = env == BuildEnv::Local;
  return config;
}

}  // namespace app
