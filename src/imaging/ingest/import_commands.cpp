/*
 * Checks the arguments of the import commands and passes the slow work to run_blocking. Both
 * imports resolve the data directory and then the source path. The copy import goes on to resolve
 * the staging root, refuse an overlap and await the session windows, and only then builds its
 * request. The estimate starts its blocking part at once, which creates the folders, probes their
 * volumes and classifies the footprint. Each step returns early on failure, so later steps can
 * rely on resolved values.
 */
#include "imaging/ingest/import_commands.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "cache/session_path.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/configured_roots.hpp"
#include "commands/ipc_path.hpp"
#include "imaging/ingest/copy_import.hpp"
#include "imaging/ingest/guards.hpp"
#include "imaging/ingest/reference_import.hpp"
#include "imaging/ingest/session_windows.hpp"
#include "lib/command_table.hpp"

// Reads an IngestMode argument from JSON. The match is exact and case-sensitive, so "Copy" is
// refused just like "move". The specialisation must stay ahead of any code that would instantiate
// the primary template for this type, such as the registration at the end.
template <>
struct lib::ArgReader<imaging::ingest::disk_space::IngestMode> {
  static base::Result<imaging::ingest::disk_space::IngestMode, std::string> read(const Json& value) {
    using imaging::ingest::disk_space::IngestMode;
    // This must come first: get_ref throws when the value is not a string, while a bad argument
    // should come back as an error text.
    if (!value.is_string()) return base::fail("invalid type: expected `copy` or `reference`");
    const auto& text = value.get_ref<const std::string&>();
    if (text == "copy") return IngestMode::Copy;
    if (text == "reference") return IngestMode::Reference;
    return base::fail("unknown variant `" + text + "`, expected `copy` or `reference`");
  }
};

namespace imaging::ingest {
namespace {

namespace fs = std::filesystem;
using errors::CommandError;
using errors::CommandErrorCode;
using lib::CommandResult;

// The path text is resolved using the data folder, the cache folder and the picked roots. Callers
// continue with the path returned here, not with the text they received.
base::Result<fs::path, CommandError> resolve_source(const lib::AppHandle& app, const fs::path& data_dir,
                                                    const std::string& path) {
  return commands::ipc_path::resolve_ipc_path(data_dir, command_kit::app_folders(app).cache_dir(),
                                              app.app_state().picked_roots(), path);
}

// An import from the engagement's own staging folder, or from a folder
// holding it, would read the copies it is writing.
std::optional<CommandError> refused_overlap(const std::string& engagement_id, const fs::path& source,
                                            const fs::path& staging_root) {
  // An invalid id is not reported here. Joined to the root, an id such as "../x" would name a
  // folder outside staging, and the comparison would mean nothing. An empty result therefore says
  // that no overlap was found, not that the id is valid.
  if (!cache::session_path::is_valid_engagement_id(engagement_id)) return std::nullopt;
  // Only this engagement's folder counts: with root "/s" and id "e1", the source "/s/e2" passes,
  // while "/s" and "/s/e1/day1" are refused.
  if (!guards::overlaps_staging(source, staging_root / engagement_id)) return std::nullopt;
  return CommandError(CommandErrorCode::PathNotAllowed,
                      "The source folder must not be, contain or lie in the engagement's staging folder");
}

// The parameters are taken by value so that the coroutine frame owns them; references could dangle
// once it suspends.
runtime::Task<CommandResult> ingest_from_sd_card(lib::AppHandle app, std::string engagement_id,
                                                 std::string source_path, std::string staging_root,
                                                 std::string auth_token, std::optional<std::string> camera_offset_id) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(data_dir.error()));
  auto source = resolve_source(app, data_dir.value(), source_path);
  if (!source) co_return base::fail(std::move(source).error());
  auto staging = commands::configured_roots::resolve_configured_root(
      data_dir, commands::configured_roots::ConfiguredRootKind::Staging, staging_root);
  if (!staging) co_return base::fail(std::move(staging).error());
  if (auto refused = refused_overlap(engagement_id, source.value(), staging.value()))
    co_return base::fail(std::move(*refused));

  // Awaited here because the lambda below is not a coroutine and cannot await. It follows the path
  // checks, so a refused folder ends the command without a fetch.
  auto windows = co_await session_windows::pre_ingest_fetch_session_windows(app, engagement_id, auth_token);
  if (!windows) co_return base::fail(errors::to_command_error(windows.error()));

  const copy::CopyImport request{engagement_id, source.value(), staging.value(), camera_offset_id,
                                 std::move(windows).value()};
  // The lambda captures by reference. What it uses lives in this coroutine's frame, which stays
  // suspended until the lambda's result arrives.
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const fs::path& data) {
    return copy::ingest_from_sd_card_inner(app, data, request);
  });
}

// Takes no staging root, so there is no staging folder to resolve or compare with the source, and
// it fetches no session windows before the import.
runtime::Task<CommandResult> ingest_reference(lib::AppHandle app, std::string engagement_id, std::string source_path,
                                              std::optional<std::string> camera_offset_id) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(data_dir.error()));
  auto source = resolve_source(app, data_dir.value(), source_path);
  if (!source) co_return base::fail(std::move(source).error());

  const reference::ReferenceImport request{engagement_id, source.value(), camera_offset_id};
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const fs::path& data) {
    return reference::ingest_reference_inner(app, data, request);
  });
}

runtime::Task<CommandResult> estimate_import_footprint(lib::AppHandle app, disk_space::IngestMode mode,
                                                       std::uint32_t photo_count, std::uint64_t source_bytes,
                                                       std::optional<std::string> staging_root) {
  // Unlike in the imports, the lambda receives no folder: the blocking function resolves the data
  // directory itself and words that failure in its own way.
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] {
    return estimate_import_footprint_blocking(app, mode, photo_count, source_bytes, staging_root,
                                              disk_space::system_volume_probe(app));
  });
}

// Gives the failures of the estimate one code. The exception is a staging root that does not
// resolve, whose own error is passed on unchanged.
CommandError file_system(std::string_view message) { return CommandError(CommandErrorCode::FileSystem, message); }

}  // namespace

base::Result<disk_space::ImportFootprintEstimate, CommandError> estimate_import_footprint_blocking(
    const lib::AppHandle& app, disk_space::IngestMode mode, std::uint32_t photo_count, std::uint64_t source_bytes,
    const std::optional<std::string>& staging_root, const disk_space::VolumeProbe& probe) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return base::fail(file_system("Could not resolve OS app-data directory"));
  std::error_code ec;
  // Creating the subfolder also creates the data directory above it, so the probe gets a path that
  // exists. Folders already there are not an error.
  fs::create_directories(data_dir.value() / "previews", ec);
  if (ec) return base::fail(file_system(ec.message()));
  auto app_data = probe(data_dir.value());
  if (!app_data) return base::fail(file_system(app_data.error().message()));

  // Stays empty in reference mode, even when a staging root was passed, so the classification then
  // sees only the app-data volume.
  std::optional<disk_space::ProbedVolume> staging;
  if (mode == disk_space::IngestMode::Copy) {
    if (!staging_root || staging_root->empty())
      return base::fail(file_system("Set a staging folder before estimating copy-mode space."));
    auto resolved = commands::configured_roots::resolve_configured_root(
        data_dir, commands::configured_roots::ConfiguredRootKind::Staging, *staging_root);
    if (!resolved) return base::fail(std::move(resolved).error());
    // The configured folder may not exist yet, and the probe needs a real place to look at. An
    // estimate can thus leave an empty staging folder behind even when no import follows.
    fs::create_directories(resolved.value(), ec);
    if (ec) return base::fail(file_system(ec.message()));
    auto probed = probe(resolved.value());
    if (!probed) return base::fail(file_system(probed.error().message()));
    staging = std::move(probed).value();
  }
  return disk_space::classify_footprint(mode, photo_count, source_bytes, staging, std::move(app_data).value());
}

// The descriptors after each function stand in the order of its parameters, so a change to a
// signature must be repeated here. The quoted names are the keys callers use, and they can differ
// from the C++ names: "sourceBytesSum" fills source_bytes.
void register_import_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("ingest_from_sd_card", ingest_from_sd_card, param::Handle{}, param::Arg<std::string>{"engagementId"},
                  param::Arg<std::string>{"sourcePath"}, param::Arg<std::string>{"stagingRoot"},
                  param::Arg<std::string>{"authToken"}, param::OptionalArg<std::string>{"cameraOffsetId"});
  table.add_async("ingest_reference", ingest_reference, param::Handle{}, param::Arg<std::string>{"engagementId"},
                  param::Arg<std::string>{"sourcePath"}, param::OptionalArg<std::string>{"cameraOffsetId"});
  table.add_async("estimate_import_footprint", estimate_import_footprint, param::Handle{},
                  param::Arg<disk_space::IngestMode>{"mode"}, param::Arg<std::uint32_t>{"photoCount"},
                  param::Arg<std::uint64_t>{"sourceBytesSum"}, param::OptionalArg<std::string>{"stagingRoot"});
}

}  // namespace imaging::ingest
