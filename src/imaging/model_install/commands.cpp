/*
 * Answers three asynchronous commands: install a model, tell whether one is installed, and compare
 * the free disk space with what an install needs. The two that take a model id resolve it to its
 * catalogue pin first, so file name and digest come from the catalogue and not from the caller.
 * File work runs on blocking threads while the command's coroutine waits. Failures of the imaging
 * code are turned into command errors before they leave.
 */
#include "imaging/model_install/commands.hpp"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <system_error>

#include "command_kit/run_blocking.hpp"
#include "commands/ipc_path.hpp"
#include "hashing/file_hash.hpp"
#include "http_client/http_client.hpp"
#include "imaging/ingest/disk_space.hpp"
#include "imaging/model_install/catalogue.hpp"
#include "imaging/model_install/installer.hpp"
#include "imaging/model_install/partial_download_sweep.hpp"
#include "imaging/model_install/verify.hpp"
#include "runtime/blocking.hpp"

namespace imaging::model_install {
namespace {

using lib::CommandResult;

// Runs its checks from cheap to costly: the id, then the URL, then the folder, and only then the
// download. A refused id or URL therefore leaves no trace on disk and sends no event.
runtime::Task<CommandResult> start_model_install(lib::AppHandle app, std::string model_id, std::string download_url) {
  auto pin = require_pin(model_id);
  if (!pin) co_return base::fail(std::move(pin).error());
  // A local build's program also takes the loopback service stand-in.
  const bool allow_loopback = app.config().allow_loopback_model_urls;
  // The URL comes from the caller, so it has to pass here before any request is made.
  if (auto allowed = commands::ipc_path::validate_s3_https_url(download_url, allow_loopback); !allowed)
    co_return base::fail(errors::CommandError(errors::CommandErrorCode::PathNotAllowed, allowed.error()));
  // The result is nested: the outer one tells whether the background task ran, the inner one
  // whether the folder could be made. Capturing by reference works because the coroutine, and
  // `app` with it, stays suspended until the task is done.
  auto models = co_await runtime::spawn_blocking([&] { return ensure_models_dir(app); });
  if (!models)
    co_return base::fail(
        errors::to_command_error(errors::ImagingError(base::IoError::other("background task failed"))));
  if (!models.value()) co_return base::fail(errors::to_command_error(std::move(models).value().error()));
  lib::AppEventSink<lib::Event::ModelDownloadProgress> sink(app);
  // Redirects are not followed, because the check above covered only the address given. `sink`
  // lives in this coroutine's frame and so outlasts the awaited install.
  auto installed = co_await install_model_into(sink, http_client::transfer_no_redirect(), models.value().value(),
                                               pin.value(), download_url);
  if (!installed) co_return base::fail(errors::to_command_error(std::move(installed).error()));
  // Success carries no data; the phases have already been reported as events.
  co_return lib::CommandOutput(lib::Json(nullptr));
}

// Answers true only when the file under the catalogue's name also matches the pinned digest; mere
// presence is not enough.
runtime::Task<CommandResult> is_model_installed(lib::AppHandle app, std::string model_id) {
  auto pin = require_pin(model_id);
  if (!pin) co_return base::fail(std::move(pin).error());
  co_return co_await command_kit::run_blocking(
      app, command_kit::in_data_dir(),
      [&](const std::filesystem::path& data_dir) -> base::Result<bool, errors::ImagingError> {
        if (auto valid = validate_local_filename(pin->local_filename); !valid) return base::fail(valid.error());
        const auto model = data_dir / "models" / pin->local_filename;
        std::error_code ec;
        (void)std::filesystem::status(model, ec);
        // A file that is missing or cannot be looked up answers false rather than failing the
        // command.
        if (ec || !std::filesystem::exists(model, ec)) return false;
        return model_matches_expected_hash(model, pin->expected_sha256);
      });
}

runtime::Task<CommandResult> check_model_install_disk_space(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::in_data_dir(), [&](const std::filesystem::path& data_dir) -> CommandResult {
        // The volume service is optional application state; without it the command fails instead
        // of guessing at the free space.
        const auto volumes = app.try_state<platform::MountedVolumes>();
        if (!volumes)
          return base::fail(errors::to_command_error(errors::ImagingError(
              errors::ImagingError::PathUnresolved{"no mounted-volume service in this application"})));
        return disk_space_report(*volumes, data_dir);
      });
}

}  // namespace

// Takes the volumes and the folder as arguments, so the report can be made without an application
// handle.
base::Result<lib::CommandOutput, errors::CommandError> disk_space_report(const platform::MountedVolumes& volumes,
                                                                         const std::filesystem::path& data_dir) {
  auto probed = ingest::disk_space::available_bytes_for_path(volumes, data_dir);
  if (!probed) return base::fail(errors::to_command_error(std::move(probed).error()));
  const std::uint64_t required = required_install_bytes();
  lib::Json report = lib::Json::object();
  report["mount"] = probed->mount;
  report["requiredBytes"] = required;
  report["availableBytes"] = probed->available_bytes;
  // Exactly enough space counts as enough. With the shipped pins `required` is 1024 + 16 + 8 + 64
  // MiB plus 46,164 bytes, that is 1,166,062,676.
  report["ok"] = probed->available_bytes >= required;
  return lib::CommandOutput(std::move(report));
}

// The parameter descriptions stand in the order of each function's own parameters: the handle
// first, then the named arguments of the call.
void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("start_model_install", start_model_install, param::Handle{},
                  param::Arg<std::string>{"modelId"}, param::Arg<std::string>{"downloadUrl"});
  table.add_async("is_model_installed", is_model_installed, param::Handle{}, param::Arg<std::string>{"modelId"});
  table.add_async("check_model_install_disk_space", check_model_install_disk_space, param::Handle{});
}

}  // namespace imaging::model_install
