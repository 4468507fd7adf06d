#include "app/app_env.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "lib/app_handle.hpp"

namespace {

// The program reports, and records in its run marker, the version the
// interface is built with: both read the interface package's version.
TEST(BuildIdentity, CarriesTheInterfacePackagesVersion) {
  std::ifstream package(std::string(LF_SOURCE_DIR) + "/ui/package.json");
  const auto version = nlohmann::json::parse(package).at("version").get<std::string>();
  EXPECT_EQ(lib::package_version(), version);
  for (const auto env : {app::BuildEnv::Local, app::BuildEnv::Qa, app::BuildEnv::Prod})
    EXPECT_EQ(app::identity_for(env).version, version);
  EXPECT_EQ(lib::AppConfig().version, version);
}

}  // namespace
