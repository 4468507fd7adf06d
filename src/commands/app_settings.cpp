/*
 * Stores and reads one optional string, the staging root override, in the settings file of a given
 * folder, and owns the mutex that the calendar settings code takes for the same file. The `_at`
 * functions do the work on a plain directory; the two coroutines pass them the data folder through
 * `run_blocking`. A write goes through the path check, the lock, a fresh load, the change of one
 * key and the write of the whole object, in that order.
 */
#include "commands/app_settings.hpp"

#include <nlohmann/json.hpp>

#include "base/lock_recover.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/configured_roots.hpp"

namespace commands::app_settings {

std::mutex& app_settings_lock() {
  static std::mutex lock;
  return lock;
}

JsonObject load(const std::filesystem::path& directory) { return read_json_object(directory / k_settings_file); }

std::optional<std::string> get_staging_root_override_at(const std::filesystem::path& directory) {
  const auto settings = load(directory);
  const auto found = settings.find(k_staging_root_override_key);
  if (found == settings.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

base::Result<void, errors::CommandError> set_staging_root_override_at(const std::filesystem::path& directory,
                                                                     const std::optional<std::string>& path) {
  if (path) {
    // Checked before the lock; the canonical form is only the check's.
    const auto allowed = configured_roots::resolve_root_at(directory, configured_roots::ConfiguredRootKind::Staging, *path);
    if (!allowed) return base::fail(errors::CommandError(errors::CommandErrorCode::PathNotAllowed, allowed.error()));
  }
  // The load has to come after the lock: the whole object is written back, so one read earlier
  // could undo a change another setter saved in between.
  const auto guard = base::lock_recover(app_settings_lock());
  auto settings = load(directory);
  if (path)
    settings[std::string(k_staging_root_override_key)] = *path;
  else
    settings.erase(std::string(k_staging_root_override_key));
  return write_json_object_atomic(directory, k_settings_file, settings);
}

runtime::Task<lib::CommandResult> get_staging_root_override(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(),
                                               [&](const std::filesystem::path& data_dir) -> lib::Json {
                                                 const auto stored = get_staging_root_override_at(data_dir);
                                                 // A missing key and a value that is not a string
                                                 // both reach the caller as null.
                                                 return stored ? lib::Json(*stored) : lib::Json(nullptr);
                                               });
}

// The work may capture `path` by reference because the coroutine frame owns the parameter and
// stays alive across the `co_await`.
runtime::Task<lib::CommandResult> set_staging_root_override(lib::AppHandle app, std::optional<std::string> path) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::in_data_dir(),
      [&](const std::filesystem::path& data_dir) { return set_staging_root_override_at(data_dir, path); });
}

}  // namespace commands::app_settings
