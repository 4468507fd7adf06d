/*
 * Opens a folder through the platform opener after two checks made in order: the path must resolve
 * through resolve_app_path, and the result must be a directory. The opener receives the resolved
 * path, not the text that was sent.
 */
#include "commands/open_folder.hpp"

#include <nlohmann/json.hpp>
#include <system_error>

#include "command_kit/run_blocking.hpp"
#include "commands/ipc_path.hpp"
#include "platform/opener.hpp"

namespace commands::open_folder {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;

base::Result<void, CommandError> open_checked(const lib::AppHandle& app, const std::string& path) {
  auto resolved = ipc_path::resolve_app_path(app, path);
  if (!resolved) return base::fail(std::move(resolved).error());
  std::error_code ec;
  // With an error code this overload does not throw: a missing path or a failed lookup gives false
  // and gets the same answer as a plain file.
  if (!std::filesystem::is_directory(resolved.value(), ec))
    return base::fail(CommandError(CommandErrorCode::PathNotAllowed, "Path is not a folder"));
  const auto opener = app.try_state<platform::Opener>();
  if (!opener) return base::fail(CommandError(CommandErrorCode::FileSystem, "no opener is available"));
  auto opened = opener->open_path(resolved.value());
  if (!opened) return base::fail(CommandError(CommandErrorCode::FileSystem, opened.error()));
  return {};
}

}  // namespace

runtime::Task<lib::CommandResult> open_folder(lib::AppHandle app, std::string path) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return open_checked(app, path); });
}

}  // namespace commands::open_folder
