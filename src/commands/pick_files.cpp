/*
 * Shows native dialogs and grants access to what the user chose. Each command builds a
 * DialogRequest, awaits the answer through dialog_handoff and converts it to local paths with
 * chosen_files or chosen_folder. An outer error means the dialog channel failed, while an empty
 * inner optional means there is no choice and becomes JSON null. Paths are registered as picked
 * roots before they are returned, so the interface can use them at once. The configured root is
 * also persisted, between the choice and the registration.
 */
#include "commands/pick_files.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/dialog_handoff.hpp"
#include "commands/ipc_path.hpp"

namespace lib {

base::Result<commands::configured_roots::ConfiguredRootKind, std::string>
ArgReader<commands::configured_roots::ConfiguredRootKind>::read(const Json& value) {
  // Goes through text to convert the argument into the plain nlohmann::json that is passed to
  // kind_from_json.
  const auto kind = commands::configured_roots::kind_from_json(nlohmann::json::parse(value.dump()));
  if (!kind) return base::fail(std::string("expected one of `staging`, `editorOutbox`, `editorInbox`"));
  return *kind;
}

}  // namespace lib

namespace commands::pick_files {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;
using ChosenPaths = std::optional<std::vector<std::filesystem::path>>;
using ChosenPath = std::optional<std::filesystem::path>;

// The root locale keeps the result independent of the user's language: "jpg" gives "JPG" even
// under Turkish rules for the letter i. The mapping may change the length, as "ß" becomes "SS".
std::string upper_case(const std::string& text) {
  std::string upper;
  icu::UnicodeString::fromUTF8(text).toUpper(icu::Locale::getRoot()).toUTF8String(upper);
  return upper;
}

CommandError channel_closed(const std::string& why) {
  return CommandError(CommandErrorCode::Internal, "file dialog channel closed: " + why);
}

// The dialog's locations that name local paths, in its order.
ChosenPaths chosen_files(platform::DialogAnswer answer) {
  // No answer stays distinct from an answer without local paths: the first reaches the interface
  // as null, the second as an empty array.
  if (!answer) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  for (const auto& location : *answer)
    if (auto path = dialog_handoff::local_path(location)) paths.push_back(std::move(path).value());
  return paths;
}

ChosenPath chosen_folder(platform::DialogAnswer answer) {
  // No answer, an empty list and a location that is not a local path all count as no choice. Only
  // the first location is used.
  if (!answer || answer->empty()) return std::nullopt;
  auto path = dialog_handoff::local_path(answer->front());
  if (!path) return std::nullopt;
  return std::move(path).value();
}

platform::DialogRequest folder_request(const std::optional<std::string>& title) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::OpenFolder;
  request.title = title;
  return request;
}

// With an asset scope present, the path is registered through the helper that takes both the
// picked roots and that scope; otherwise it goes into the picked roots alone.
void register_picked(const lib::AppHandle& app, const std::filesystem::path& path) {
  auto& picked = app.app_state().picked_roots();
  if (const auto scope = app.try_state<ipc_path::AssetScope>())
    ipc_path::register_picked_path(picked, *scope, path);
  else
    (void)picked.register_path(path);  // no web view: nothing to serve
}

}  // namespace

platform::DialogRequest files_request(const std::string& title, const std::vector<std::string>& extensions) {
  platform::DialogRequest request;
  request.kind = platform::DialogKind::OpenFiles;
  request.title = title;
  // The extension "cr3" gives a filter named "CR3" that offers "cr3". An empty list gives a
  // request without filters.
  for (const auto& extension : extensions) request.filters.push_back({upper_case(extension), {extension}});
  return request;
}

runtime::Task<lib::CommandResult> pick_files(lib::AppHandle app, std::string title,
                                             std::vector<std::string> extensions) {
  auto answer = co_await dialog_handoff::ask<ChosenPaths>(app, files_request(title, extensions), chosen_files);
  if (!answer) co_return base::fail(channel_closed(answer.error()));
  const auto& paths = answer.value();
  if (!paths) co_return lib::Json(nullptr);
  lib::Json texts = lib::Json::array();
  for (const auto& path : *paths) {
    // The path itself is registered, not its display text, which is meant for the interface.
    register_picked(app, path);
    texts.push_back(base::display_path(path));
  }
  co_return texts;
}

runtime::Task<lib::CommandResult> pick_folder(lib::AppHandle app, std::optional<std::string> title) {
  auto answer = co_await dialog_handoff::ask<ChosenPath>(app, folder_request(title), chosen_folder);
  if (!answer) co_return base::fail(channel_closed(answer.error()));
  const auto& folder = answer.value();
  if (!folder) co_return lib::Json(nullptr);
  register_picked(app, *folder);
  co_return lib::Json(base::display_path(*folder));
}

// Asks first, then persists in the data folder on the blocking runner. The references captured by
// the lambda stay valid because this coroutine's frame lives until the awaited work is done.
runtime::Task<lib::CommandResult> pick_configured_root(lib::AppHandle app, configured_roots::ConfiguredRootKind kind,
                                                       std::optional<std::string> title) {
  auto answer = co_await dialog_handoff::ask<ChosenPath>(app, folder_request(title), chosen_folder);
  if (!answer) co_return base::fail(channel_closed(answer.error()));
  const auto& folder = answer.value();
  if (!folder) co_return lib::Json(nullptr);
  // Only now, with a folder chosen, is the disk touched.
  co_return co_await command_kit::run_blocking(
      app, command_kit::in_data_dir(),
      [&](const std::filesystem::path& data_dir) -> base::Result<lib::Json, CommandError> {
        // If storing fails, the command ends with the error and the folder is not registered. On
        // success both the registration and the reply use the path that persist_root_at returned,
        // not the one the dialog gave.
        auto stored = configured_roots::persist_root_at(data_dir, kind, *folder);
        if (!stored) return base::fail(CommandError(CommandErrorCode::FileSystem, stored.error()));
        register_picked(app, stored.value());
        return lib::Json(base::display_path(stored.value()));
      });
}

}  // namespace commands::pick_files
