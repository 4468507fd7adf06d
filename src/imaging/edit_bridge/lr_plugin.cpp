/*
 * Compares the bundled editor plug-in with the copy in Lightroom's modules folder, installs it and
 * shows it in the file manager. An install works through three sibling paths: the bundle is copied
 * to staging and its version checked, the installed copy is renamed to the backup, and staging is
 * renamed into place. A process-wide mutex covers that sequence, because the staging and backup
 * names are fixed. Leftovers of an interrupted run are recovered or cleared before a new copy
 * begins, and the status is read back from disk at the end.
 */
#include "imaging/edit_bridge/lr_plugin.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "base/lock_recover.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/text_file.hpp"
#include "logging/log.hpp"
#include "platform/opener.hpp"
#include "platform/user_folders.hpp"

namespace imaging::edit_bridge::lr_plugin {
namespace {

namespace fs = std::filesystem;
using errors::CommandError;
using errors::CommandErrorCode;

constexpr std::string_view k_target = "imaging::edit_bridge";
constexpr std::string_view k_version_file = "Info.lua";
// An "Info.lua" is a page of text; a file far larger is not the plug-in's.
constexpr std::size_t k_max_info_lua_bytes = 1024 * 1024;

// Serialises installations in this process; status reads and reveals take
// no lock.
std::mutex lr_plugin_install_lock;

// The three paths share one parent folder, so moving between them is normally a rename within one
// file system and needs no second copy.
struct Layout {
  fs::path installed;
  fs::path staging;
  fs::path backup;
};

Layout layout_in(const fs::path& modules) {
  return {modules / k_installed_name, modules / k_staging_name, modules / k_backup_name};
}

std::error_code errno_code(int err) { return {err, std::generic_category()}; }

// Gives nothing both for an unreadable file and for one without a parseable version;
// bundled_version_at keeps those cases apart.
std::optional<PluginVersion> version_in(const fs::path& plugin_dir) {
  const auto text = read_text_file(plugin_dir / k_version_file, k_max_info_lua_bytes);
  if (!text) return std::nullopt;
  return parse_info_lua_version(text.value());
}

std::string kind_of(const std::error_code& error) { return std::string(fs_kind_name(error)); }

// Expects the install lock to be held and both staging and backup to be cleared already. Until the
// first rename, a failure leaves the installed copy untouched.
base::Result<void, CommandError> stage_and_swap(const fs::path& resource, const fs::path& modules,
                                                const PluginVersion& expected) {
  const auto paths = layout_in(modules);
  if (auto copied = copy_tree(resource, paths.staging); !copied)
    return base::fail(fs_error("copy to staging", copied.error()));
  // An empty optional differs from any version, so a staged copy whose version cannot be read
  // fails here too.
  if (version_in(paths.staging) != expected)
    return base::fail(CommandError(CommandErrorCode::FileSystem, "lightroom plugin: staged copy failed verification"));
  // Links are not followed, so even a dangling link at the installed path is moved aside; the
  // rename moves the link itself, not its target.
  const bool existed = exists_no_follow(paths.installed);
  std::error_code error;
  if (existed) {
    fs::rename(paths.installed, paths.backup, error);
    if (error) return base::fail(fs_error("move previous install aside", error));
  }
  // Between the previous rename and this one nothing is installed. An interruption in that gap
  // leaves the old copy under the backup name, which is the case install_plugin_at recovers from.
  fs::rename(paths.staging, paths.installed, error);
  if (error) {
    // Puts the old copy back. The caller still gets the error of the failed move; a failed
    // rollback is just logged, and the backup stays on disk for the next install to recover.
    if (existed) {
      std::error_code rollback;
      fs::rename(paths.backup, paths.installed, rollback);
      if (rollback) LF_WARN(k_target, "lightroom plugin rollback failed kind=" + kind_of(rollback));
    }
    return base::fail(fs_error("move staged plugin into place", error));
  }
  (void)remove_dir_if_exists(paths.backup);
  // A backup that could not be removed does not fail the install, since the new copy is already in
  // place; the next install clears it.
  return {};
}

}  // namespace

std::string_view state_json_text(LightroomPluginState state) {
  switch (state) {
    case LightroomPluginState::Missing: return "missing";
    case LightroomPluginState::Outdated: return "outdated";
    case LightroomPluginState::Current: return "current";
    case LightroomPluginState::Newer: return "newer";
  }
  // Reached only by a value outside the four enumerators.
  return "missing";
}

std::string_view state_log_name(LightroomPluginState state) {
  switch (state) {
    case LightroomPluginState::Missing: return "Missing";
    case LightroomPluginState::Outdated: return "Outdated";
    case LightroomPluginState::Current: return "Current";
    case LightroomPluginState::Newer: return "Newer";
  }
  return "Missing";
}

void to_json(nlohmann::ordered_json& out, const LightroomPluginStatus& status) {
  out = nlohmann::ordered_json::object();
  out["state"] = state_json_text(status.state);
  out["bundledVersion"] = version_text(status.bundled);
  // The key is written even without an installed version, with null as its value.
  out["installedVersion"] = status.installed ? nlohmann::ordered_json(version_text(*status.installed)) : nullptr;
}

base::Result<fs::path, CommandError> bundled_plugin_dir(const lib::AppHandle& app) {
  const auto& resources = app.config().resource_dir;
  if (resources.empty())
    return base::fail(CommandError(CommandErrorCode::RuntimeComponentMissing,
                                   "lightroom plugin: bundled plugin resource folder is unavailable"));
  return resources / "lr-plugin" / "lumenfold-edit-bridge";
}

base::Result<fs::path, CommandError> lightroom_modules_dir(const lib::AppHandle& app) {
  const auto folders = app.try_state<platform::UserFolders>();
  // A missing folder service and a service without a data folder end in the same error below.
  const auto data_home = folders ? folders->data_home() : std::nullopt;
  if (!data_home)
    return base::fail(CommandError(CommandErrorCode::FileSystem, "lightroom plugin: data folder is unavailable"));
  return *data_home / "Adobe" / "Lightroom" / "Modules";
}

// Both failures are reported as a missing runtime component, because they concern the program's
// own files and not the user's installation.
base::Result<PluginVersion, CommandError> bundled_version_at(const fs::path& resource) {
  const auto text = read_text_file(resource / k_version_file, k_max_info_lua_bytes);
  if (!text)
    return base::fail(CommandError(CommandErrorCode::RuntimeComponentMissing,
                                   "lightroom plugin: bundled plugin is unreadable (" + kind_of(text.error()) + ")"));
  const auto version = parse_info_lua_version(text.value());
  if (!version)
    return base::fail(CommandError(CommandErrorCode::RuntimeComponentMissing,
                                   "lightroom plugin: bundled plugin has no parseable version"));
  return *version;
}

// Fails only when the bundled version cannot be read; trouble with the installed copy becomes a
// state instead. It takes no lock, so a call made during an install can find nothing between the
// two renames and answer Missing.
base::Result<LightroomPluginStatus, CommandError> plugin_status_at(const fs::path& resource, const fs::path& modules) {
  auto bundled = bundled_version_at(resource);
  if (!bundled) return base::fail(std::move(bundled).error());
  LightroomPluginStatus status;
  status.bundled = bundled.value();
  const auto installed_dir = layout_in(modules).installed;
  std::error_code error;
  // This check follows links, so a link to a plug-in folder counts as installed. A plain file at
  // the path, or a folder that cannot be examined, counts as Missing.
  if (!fs::is_directory(installed_dir, error)) {
    status.state = LightroomPluginState::Missing;
    return status;
  }
  status.installed = version_in(installed_dir);
  // An installed folder without a readable version is Outdated, which marks a damaged copy for
  // replacement. Otherwise the order of versions decides: against bundled version 2, an installed
  // 1 is Outdated, 2 is Current and 3 is Newer.
  if (!status.installed)
    status.state = LightroomPluginState::Outdated;
  else if (*status.installed < status.bundled)
    status.state = LightroomPluginState::Outdated;
  else if (*status.installed == status.bundled)
    status.state = LightroomPluginState::Current;
  else
    status.state = LightroomPluginState::Newer;
  return status;
}

base::Result<LightroomPluginStatus, CommandError> install_plugin_at(const fs::path& resource, const fs::path& modules) {
  const auto lock = base::lock_recover(lr_plugin_install_lock);
  // Read before anything on disk is changed, so an unusable bundle cannot disturb the installed
  // copy. The value is later compared with the staged copy.
  auto expected = bundled_version_at(resource);
  if (!expected) return base::fail(std::move(expected).error());

  std::error_code error;
  fs::create_directories(modules, error);
  if (error) return base::fail(fs_error("create modules folder", error));

  // An install interrupted between moving the old copy aside and moving the
  // new one in left only the backup: put it back first.
  const auto paths = layout_in(modules);
  // symlink_status also sets the error code when nothing stands at the path, so a set probe is
  // what signals the missing install.
  std::error_code probe;
  (void)fs::symlink_status(paths.installed, probe);
  // This must come before the backup is cleared below, which would otherwise delete the last
  // remaining copy. Once restored, the old copy goes through the normal swap and survives a failed
  // staging.
  if (probe && fs::is_directory(paths.backup, error)) {
    fs::rename(paths.backup, paths.installed, error);
    // Returning here keeps the backup, so a later install can try the recovery again.
    if (error) {
      LF_WARN(k_target, "lightroom plugin recovery failed kind=" + kind_of(error));
      return base::fail(fs_error("recover previous install", error));
    }
  }
  // copy_tree merges into an existing folder, so files left in staging by an earlier run would end
  // up in the new install.
  if (auto cleared = remove_dir_if_exists(paths.staging); !cleared)
    return base::fail(fs_error("clear stale staging", cleared.error()));
  // The old copy is about to be renamed to this path, and a folder cannot be renamed onto one that
  // is not empty.
  if (auto cleared = remove_dir_if_exists(paths.backup); !cleared)
    return base::fail(fs_error("clear stale backup", cleared.error()));

  // Staging is cleaned up on failure, but the backup is left alone: after a failed rollback it
  // holds the previous install.
  if (auto swapped = stage_and_swap(resource, modules, expected.value()); !swapped) {
    (void)remove_dir_if_exists(paths.staging);
    return base::fail(std::move(swapped).error());
  }
  auto status = plugin_status_at(resource, modules);
  if (!status) return status;
  // Checks what is really on disk after the swap; any state other than Current turns the install
  // into an error.
  if (status.value().state != LightroomPluginState::Current)
    return base::fail(CommandError(CommandErrorCode::FileSystem, "lightroom plugin: installed copy did not verify"));
  return status;
}

base::Result<LightroomPluginStatus, CommandError> plugin_status(const lib::AppHandle& app) {
  auto resource = bundled_plugin_dir(app);
  if (!resource) return base::fail(std::move(resource).error());
  auto modules = lightroom_modules_dir(app);
  if (!modules) return base::fail(std::move(modules).error());
  return plugin_status_at(resource.value(), modules.value());
}

base::Result<LightroomPluginStatus, CommandError> install_plugin(const lib::AppHandle& app) {
  auto resource = bundled_plugin_dir(app);
  if (!resource) return base::fail(std::move(resource).error());
  auto modules = lightroom_modules_dir(app);
  if (!modules) return base::fail(std::move(modules).error());
  // Read for the log line only, before the install lock is taken. A failure here does not stop the
  // install and is logged as "None", while an outdated copy is logged as "Some(Outdated)".
  const auto before = plugin_status_at(resource.value(), modules.value());
  const std::string previous =
      before ? "Some(" + std::string(state_log_name(before.value().state)) + ")" : std::string("None");
  auto installed = install_plugin_at(resource.value(), modules.value());
  if (installed)
    LF_INFO(k_target, "lightroom plugin install ok previous=" + previous +
                          " version=" + version_text(installed.value().bundled));
  else
    LF_WARN(k_target, "lightroom plugin install failed previous=" + previous +
                          " code=" + std::string(errors::code_name(installed.error().code)));
  return installed;
}

base::Result<void, CommandError> reveal_plugin(const lib::AppHandle& app) {
  auto modules = lightroom_modules_dir(app);
  if (!modules) return base::fail(std::move(modules).error());
  const auto installed = layout_in(modules.value()).installed;
  std::error_code error;
  fs::path item = installed;
  // Without an installed folder the modules folder is shown instead, and it has to exist before
  // canonical can resolve it.
  if (!fs::is_directory(installed, error)) {
    fs::create_directories(modules.value(), error);
    if (error) return base::fail(fs_error("create modules folder", error));
    item = modules.value();
  }
  // Shared by the steps below, so each of their failures logs the same warning while the caller
  // gets the specific text.
  auto failed = [](const std::string& text) {
    LF_WARN(k_target, "lightroom plugin reveal failed");
    return base::fail(CommandError(CommandErrorCode::FileSystem, text));
  };
  // Resolves links and relative parts, so the file manager gets the real location.
  const auto canonical = fs::canonical(item, error);
  if (error) return failed(os_error_text(error));
  const auto opener = app.try_state<platform::Opener>();
  if (!opener) return failed("no file manager is available");
  if (auto shown = opener->reveal_item(canonical); !shown) return failed(shown.error());
  return {};
}

// Recurses folder by folder and merges into what is already there. A failure leaves the part
// copied so far in place, so the caller has to clear it.
base::Result<void, std::error_code> copy_tree(const fs::path& source, const fs::path& destination) {
  std::error_code error;
  fs::create_directories(destination, error);
  if (error) return base::fail(error);
  fs::directory_iterator entries(source, error);
  if (error) return base::fail(error);
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) return base::fail(error);
    // The entry's own type is read without following links, so a link can neither pull in files
    // from outside the source nor send the recursion round in a circle.
    const auto type = entries->symlink_status(error).type();
    if (error) return base::fail(error);
    const auto target = destination / entries->path().filename();
    if (type == fs::file_type::regular) {
      fs::copy_file(entries->path(), target, fs::copy_options::overwrite_existing, error);
      if (error) return base::fail(error);
    } else if (type == fs::file_type::directory) {
      // The recursive call creates its destination first, so empty folders are copied too.
      if (auto copied = copy_tree(entries->path(), target); !copied) return copied;
    }
  }
  // A failed increment can turn the iterator into the end iterator and finish the loop as if the
  // folder were complete; this check catches that.
  if (error) return base::fail(error);
  return {};
}

// Looks at the entry itself: for a link to a folder, the link is removed and the folder behind it
// stays.
base::Result<void, std::error_code> remove_dir_if_exists(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  if (error) {
    if (error == std::errc::no_such_file_or_directory) return {};
    return base::fail(error);
  }
  if (status.type() == fs::file_type::directory) {
    fs::remove_all(path, error);
  } else if (::unlink(path.c_str()) != 0) {
    // Tried when unlink refuses, which covers an entry that is an empty folder by now. If both
    // fail, the error kept is the one from rmdir.
    error = ::rmdir(path.c_str()) == 0 ? std::error_code() : errno_code(errno);
  }
  // An entry that vanished after the first check counts as removed.
  if (error && error != std::errc::no_such_file_or_directory) return base::fail(error);
  return {};
}

// An entry that cannot be examined, for example for lack of permission, gives false as well.
bool exists_no_follow(const fs::path& path) {
  std::error_code error;
  const auto status = fs::symlink_status(path, error);
  return !error && status.type() != fs::file_type::not_found;
}

// The message names the step and the kind of error but not the path involved.
CommandError fs_error(std::string_view context, const std::error_code& error) {
  return CommandError(CommandErrorCode::FileSystem,
                      "lightroom plugin: " + std::string(context) + ": " + kind_of(error));
}

}  // namespace imaging::edit_bridge::lr_plugin
