#pragma once
// The core's configuration that follows from the environment the program was
// built for.
#include "app/app_env.hpp"
#include "lib/app_handle.hpp"

namespace app {

/// A local build installs its face models from the loopback service
/// stand-in, so its model installer accepts http(s) addresses of localhost
/// and 127.0.0.1; qa and prod builds accept only the object-storage
/// endpoints. Everything else keeps its default.
lib::AppConfig core_config_for(BuildEnv env);

}  // namespace app
