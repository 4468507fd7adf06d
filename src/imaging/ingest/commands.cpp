#include "imaging/ingest/commands.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>

#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/blocking.hpp"
#include "imaging/ingest/session_photos.hpp"
#include "lib/command_table.hpp"

namespace imaging::ingest::commands {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;
using lib::CommandResult;

// Creates `dir` and its missing parents with mode 0777 before the umask; an
// existing folder is fine.
base::Result<void, std::error_code> create_dirs(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return base::fail(ec);
  return {};
}

runtime::Task<CommandResult> get_default_staging_root(lib::AppHandle app) {
  auto work = [&]() -> base::Result<std::string, CommandError> {
    auto data_dir = command_kit::app_data_dir(app);
    if (!data_dir) return base::fail(errors::to_command_error(std::move(data_dir).error()));
    return default_staging_root_at(*data_dir);
  };
  auto result = co_await command_kit::on_blocking_pool(work);
  if (!result) co_return base::fail(std::move(result).error());
  co_return lib::Json(std::move(result).value());
}

runtime::Task<CommandResult> list_session_photos(lib::AppHandle app, std::string engagement_id) {
  // The data directory is resolved here; the manifest is read on the pool.
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(std::move(data_dir).error()));
  auto work = [&] { return session_photos::list_session_photos_at(*data_dir, engagement_id); };
  auto result = co_await command_kit::on_blocking_pool(work);
  if (!result) co_return base::fail(std::move(result).error());
  co_return lib::CommandOutput::from_json_text(std::move(result).value());
}

}  // namespace

base::Result<std::string, CommandError> default_staging_root_at(const std::filesystem::path& data_dir) {
  const auto staging = data_dir / "staging";
  if (auto made = create_dirs(staging); !made)
    return base::fail(CommandError(CommandErrorCode::FileSystem, made.error().message()));
  return base::display_path(staging);
}

void register_commands(lib::CommandTable& table) {
  table.add_async("get_default_staging_root", get_default_staging_root, lib::param::Handle{});
  table.add_async("list_session_photos", list_session_photos, lib::param::Handle{},
                  lib::param::Arg<std::string>{"engagementId"});
}

}  // namespace imaging::ingest::commands
