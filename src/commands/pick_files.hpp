#pragma once
// The native pick dialogs: files, a folder, or a folder kept as a configured
// root. Whatever the user picks becomes a picked root for the rest of the
// run: picking is the user's grant.
#include <optional>
#include <string>
#include <vector>

#include "commands/configured_roots.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "platform/file_dialogs.hpp"
#include "runtime/task.hpp"

namespace commands::pick_files {

/// The request of `pick_files`: one filter per extension, named by its
/// Unicode upper-case form and offering the extension exactly as sent.
platform::DialogRequest files_request(const std::string& title, const std::vector<std::string>& extensions);

runtime::Task<lib::CommandResult> pick_files(lib::AppHandle app, std::string title,
                                             std::vector<std::string> extensions);
runtime::Task<lib::CommandResult> pick_folder(lib::AppHandle app, std::optional<std::string> title);
runtime::Task<lib::CommandResult> pick_configured_root(lib::AppHandle app, configured_roots::ConfiguredRootKind kind,
                                                       std::optional<std::string> title);

}  // namespace commands::pick_files

namespace lib {
/// "staging", "editorOutbox" or "editorInbox".
template <>
struct ArgReader<commands::configured_roots::ConfiguredRootKind> {
  static base::Result<commands::configured_roots::ConfiguredRootKind, std::string> read(const Json& value);
};
}  // namespace lib
