#pragma once
// One blocking step on an engagement's manifest with a typed answer: the
// background work of the finalize area (resumes) needs the value itself, not
// the JSON a command answers with. Nobody watches that work, so a manifest
// it finds corrupt is left in place for the engagement's next command to
// report and move aside; quarantined here, it would vanish with only a log
// line, and the engagement would read as empty.
#include <filesystem>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/manifest_policy.hpp"
#include "command_kit/run_blocking.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "runtime/blocking.hpp"
#include "runtime/task.hpp"

namespace imaging::finalize {

/// The engagement's manifest, none when it is missing under ReturnValue
/// (RequireExisting: `SessionMissing`); a corrupt file stays where it is.
/// Only a missing file or folder counts as missing.
base::Result<std::optional<cache::manifest::Manifest>, errors::ManifestError> open_leaving_corrupt(
    const std::filesystem::path& data_dir, std::string_view engagement_id, command_kit::MissingManifestKind kind);

/// Runs on the blocking thread: opens the manifest under `kind`
/// (ReturnValue or RequireExisting) and calls `work(manifest)`, which
/// returns a base::Result<T, CommandError>. None when the file is missing
/// under ReturnValue.
template <class Work>
auto open_and_run(const std::filesystem::path& data_dir, std::string_view engagement_id,
                  command_kit::MissingManifestKind kind, Work& work)
    -> base::Result<std::optional<typename std::invoke_result_t<Work&, const cache::manifest::Manifest&>::value_type>,
                    errors::CommandError> {
  using T = typename std::invoke_result_t<Work&, const cache::manifest::Manifest&>::value_type;
  auto opened = open_leaving_corrupt(data_dir, engagement_id, kind);
  if (!opened) return base::fail(errors::to_command_error(std::move(opened).error()));
  if (!opened.value()) return std::optional<T>();
  auto done = work(**opened);
  if (!done) return base::fail(std::move(done).error());
  return std::optional<T>(std::move(done).value());
}

}  // namespace imaging::finalize
