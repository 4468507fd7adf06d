/*
 * Answers the ingest commands that start no import, namely the default staging folder and an
 * engagement's photo list, and registers them together with the import commands. Both run their
 * file or manifest work through `run_blocking`, and the folder logic is a separate public function
 * that needs only a data directory.
 */
#include "imaging/ingest/commands.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "base/utf8.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/ingest/import_commands.hpp"
#include "imaging/ingest/session_photos.hpp"
#include "lib/command_table.hpp"

namespace imaging::ingest {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;
using lib::CommandResult;

// Creates `dir` and its missing parents with mode 0777 before the umask; an
// existing folder is fine.
base::Result<void, std::error_code> create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  // The result is judged by `ec` and not by the returned bool, which is also false when the folder
  // already exists.
  std::filesystem::create_directories(dir, ec);
  if (ec) return base::fail(ec);
  return {};
}

runtime::Task<CommandResult> get_default_staging_root(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), default_staging_root_at);
}

runtime::Task<CommandResult> list_session_photos(lib::AppHandle app, std::string engagement_id) {
  // An engagement never imported has no manifest yet: it has no photos.
  co_return co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, lib::CommandOutput::from_json_text("[]")),
      [&](const cache::manifest::Manifest& manifest) {
        return session_photos::list_session_photos(manifest, engagement_id);
      });
}

}  // namespace

base::Result<std::string, CommandError> default_staging_root_at(const std::filesystem::path& data_dir) {
  const auto staging = data_dir / "staging";
  // Asking for the path also creates the folder, so a failure to create it becomes a FileSystem
  // error and no path is answered.
  if (auto made = create_dirs(staging); !made)
    return base::fail(CommandError(CommandErrorCode::FileSystem, made.error().message()));
  return base::display_path(staging);
}

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("get_default_staging_root", get_default_staging_root, param::Handle{});
  table.add_async("list_session_photos", list_session_photos, param::Handle{},
                  param::Arg<std::string>{"engagementId"});
  register_import_commands(table);
}

}  // namespace imaging::ingest
