#pragma once
// `export_logs`: the application's log files packed into one ZIP archive,
// "lumenfold-logs.zip" on the user's desktop, for the user to send on.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::export_logs {

inline constexpr std::string_view k_archive_name = "lumenfold-logs.zip";

/// Writes the archive of every regular file directly in `log_dir` (links,
/// folders and anything below left out; names as text, entries dated
/// 1980-01-01 00:00:00, the writer's default deflate) into `desktop_dir`,
/// replacing an earlier one, and returns its path text. None for either
/// folder means the platform could not name it.
base::Result<std::string, errors::ImagingError> export_logs_to(const std::optional<std::filesystem::path>& log_dir,
                                                               const std::optional<std::filesystem::path>& desktop_dir);

/// `export_logs_to` with the application's log folder and the user's desktop.
base::Result<std::string, errors::ImagingError> export_logs_inner(const lib::AppHandle& app);

runtime::Task<lib::CommandResult> export_logs(lib::AppHandle app);

}  // namespace commands::export_logs
