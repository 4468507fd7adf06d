/*
 * Runs the scan_directory command against two cache folders, under two app handles that differ in
 * the identifier they were set up with. Each handle has to list its own folder and refuse the
 * other's, so the checks cover both directions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/platform_services.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// Goes through the command rather than the scan function, because the root check is part of the
// command's path.
std::string scan(const lib::AppHandle& app, const fs::path& folder) {
  return test_support::describe(
      test_support::call_command(app, "scan_directory", nlohmann::json{{"path", folder.string()}}.dump()));
}

// The guard lets the interface read this build's own cache folder: a QA
// build's, never the production build's, and the other way round.
TEST(ScanDirectoryGuard, AllowsTheCacheFolderOfTheRunningBuildOnly) {
  test_support::TempDir dir;
  // The variables are set before the services are installed and last to the end of the test,
  // keeping both handles inside the temporary folder.
  const test_support::ScopedEnv data("LUMENFOLD_DATA_DIR", (dir / "data").string());
  const test_support::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  const fs::path qa_cache = dir / "cache" / "com.lumenfold.photographer.qa" / "thumbs";
  const fs::path prod_cache = dir / "cache" / "com.lumenfold.photographer" / "thumbs";
  // Both folders exist and hold a file, so a refusal can come just from the root check.
  for (const auto& folder : {qa_cache, prod_cache}) {
    fs::create_directories(folder);
    std::ofstream(folder / "IMG_1.JPG") << "x";
  }

  const lib::AppHandle qa;
  app::install_platform_services(qa, "com.lumenfold.photographer.qa");
  // rfind with position 0 tests for a prefix; the listing after it is not compared.
  EXPECT_EQ(scan(qa, qa_cache).rfind("resolved ", 0), 0u) << scan(qa, qa_cache);
  EXPECT_EQ(scan(qa, prod_cache), R"(rejected {"code":"path_not_allowed","message":"Path is not under an allowed root"})");

  const lib::AppHandle prod;
  app::install_platform_services(prod, "com.lumenfold.photographer");
  EXPECT_EQ(scan(prod, prod_cache).rfind("resolved ", 0), 0u);
  EXPECT_EQ(scan(prod, qa_cache), R"(rejected {"code":"path_not_allowed","message":"Path is not under an allowed root"})");
}

}  // namespace
