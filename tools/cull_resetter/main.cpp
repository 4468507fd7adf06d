// cull_resetter: returns a seeded engagement to its state before culling
// (every photo's verdict cleared, the engagement collecting again) in one
// store transaction, so the same corpus can be culled again.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "corpus/app_paths.hpp"
#include "corpus/identifiers.hpp"
#include "tools/common/command_line.hpp"
#include "tools/common/tool_main.hpp"

namespace tools::cull_resetter {
namespace {
namespace fs = std::filesystem;
using base::display_path;

void print_usage() {
  common::print_lines({
      "cull_resetter \u2014 flip the seed engagement back to its pre-cull state",
      "",
      "Usage:",
      "  cull_resetter \\",
      "    [--app-data-dir <path>]            # default: platform user data dir + com.lumenfold.photographer",
      "    [--engagement-id <uuid>]           # default: c0420002-0000-4000-8000-000000000002",
  });
}

// Finds the manifest from the data folder and the engagement id, then clears the verdicts through
// one call on the opened manifest. The arguments and the file's presence are settled before the
// manifest is opened, so new checks belong above that point.
base::Result<void, std::string> run(const std::vector<std::string>& argv) {
  std::optional<std::string> app_data_dir_arg;
  std::optional<std::string> engagement_arg;
  common::CommandLine command_line;
  command_line.value("--app-data-dir", app_data_dir_arg).value("--engagement-id", engagement_arg);
  const auto parsed = command_line.parse(argv);
  if (!parsed) return base::fail(parsed.error());
  // Help ends with success before any folder is looked up.
  if (parsed.value() == common::Parsed::Help) {
    print_usage();
    return {};
  }
  fs::path app_data_dir;
  // The option wins over the platform default, which is asked for only when the option is absent;
  // with neither, the tool fails rather than guess a folder.
  if (app_data_dir_arg) {
    app_data_dir = *app_data_dir_arg;
  } else if (auto dir = corpus::default_app_data_dir()) {
    app_data_dir = *dir;
  } else {
    return base::fail(std::string("could not resolve --app-data-dir (no platform default)"));
  }
  // The same default id as in engagement_seeder, so that both tools, run without options, work on
  // the same engagement.
  const std::string engagement_id = engagement_arg.value_or(std::string(corpus::CORPUS_ENGAGEMENT_ID));

  auto manifest_path = corpus::session_manifest_path(app_data_dir, engagement_id);
  if (!manifest_path) return base::fail(manifest_path.error().message());
  const std::string shown = display_path(manifest_path.value());
  // Opening would create a manifest: a wrong data folder must leave no trace.
  struct stat info {};
  // stat follows links, so a manifest reached through a symbolic link counts as present.
  if (::stat(manifest_path.value().c_str(), &info) != 0) {
    return base::fail("manifest not found at " + shown +
                      " \u2014 run `engagement_seeder` (or `bootstrap-local.sh`) first");
  }
  auto opened = cache::manifest::Manifest::open(manifest_path.value());
  if (!opened) return base::fail("Manifest::open(" + shown + ") failed: " + opened.error().message());
  // The id that located the file also selects the engagement inside it. On success the value is
  // the photo count printed below.
  const auto reset = cache::manifest::engagement_state::reset_cull_state_for_engagement(opened.value(), engagement_id);
  if (!reset) return base::fail("reset_cull_state_for_engagement failed: " + reset.error().message());

  const std::string text = "\u2713 reset " + std::to_string(reset.value()) + " photo(s) for engagement " +
                           engagement_id + " \u2014 state=collecting, cull_outcome=NULL\n  manifest: " + shown +
                           "\n  next: open the desktop app, navigate to the engagement, hit Finalize\n";
  // Reached only after the reset has succeeded, so the tick mark never stands beside a failure.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return {};
}

}  // namespace
}  // namespace tools::cull_resetter

// run_tool puts this name before an error message and turns the result into exit status 0 or 1.
int main(int argc, char** argv) {
  return tools::common::run_tool("cull_resetter", argc, argv, tools::cull_resetter::run);
}
