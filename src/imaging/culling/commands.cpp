/*
 * Offers the cull's progress query and two verdict edits as asynchronous commands.
 * register_commands ties each command name and its JSON argument names to a handler, and each
 * handler passes its manifest work as a lambda to run_blocking and awaits the result. The two
 * edits first ask the app state whether a cull is active for the engagement and answer with an
 * error if one is; the progress query skips that check.
 */
#include "imaging/culling/commands.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "cache/manifest/types_json.hpp"
#include "cache/manifest/verdicts.hpp"
#include "command_kit/run_blocking.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/progress_snapshot.hpp"
#include "lib/command_table.hpp"

// Teaches the command table to read a decision argument. The specialization has to stand ahead of
// register_commands, because a template must be specialized before its first use would instantiate
// it. A value that does not parse comes back as a text error.
template <>
struct lib::ArgReader<cache::manifest::CullDecision> {
  static base::Result<cache::manifest::CullDecision, std::string> read(const Json& value) {
    return cache::manifest::cull_decision_from_json(nlohmann::json(value));
  }
};

namespace imaging::culling {
namespace {

using cache::manifest::CullDecision;
using cache::manifest::Manifest;
using errors::CommandError;
using errors::ImagingError;
using lib::CommandResult;

// A verdict written beside a running cull would be overwritten by its bucket
// transaction, or make it fail.
std::optional<CommandError> refused_while_culling(const lib::AppHandle& app, const std::string& engagement_id) {
  if (!app.app_state().is_cull_active(engagement_id)) return std::nullopt;
  return errors::to_command_error(ImagingError(ImagingError::CullInProgress{engagement_id}));
}

// Answered while a cull runs too: it sees the buckets committed so far.
runtime::Task<CommandResult> get_cull_progress(lib::AppHandle app, std::string engagement_id) {
  // The lambda may capture by reference because the parameters are taken by value and live in the
  // coroutine frame, which outlasts the awaited work.
  co_return co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, lib::CommandOutput::from_json_text("null")),
      [&](const Manifest& manifest) -> base::Result<lib::CommandOutput, ImagingError> {
        auto snapshot = derive_progress_snapshot(manifest, engagement_id);
        // A failed derivation becomes the command's error, so the caller can tell it from a null
        // reply.
        if (!snapshot) return base::fail(std::move(snapshot).error());
        return lib::CommandOutput::from_json_text(progress_reply_text(snapshot.value()));
      });
}

runtime::Task<CommandResult> override_pick(lib::AppHandle app, std::string engagement_id, std::string photo_id,
                                           CullDecision decision) {
  // Checked before run_blocking is reached, so a refused call never touches the manifest.
  if (auto refused = refused_while_culling(app, engagement_id)) co_return base::fail(std::move(*refused));
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return cache::manifest::verdicts::override_pick(manifest, photo_id, decision); });
}

runtime::Task<CommandResult> promote_burst_sibling(lib::AppHandle app, std::string engagement_id,
                                                   std::string keeper_id, std::string sibling_id) {
  if (auto refused = refused_while_culling(app, engagement_id)) co_return base::fail(std::move(*refused));
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id), [&](const Manifest& manifest) {
        return cache::manifest::verdicts::promote_burst_sibling(manifest, keeper_id, sibling_id);
      });
}

}  // namespace

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("get_cull_progress", get_cull_progress, param::Handle{}, param::Arg<std::string>{"engagementId"});
  table.add_async("override_pick", override_pick, param::Handle{}, param::Arg<std::string>{"engagementId"},
                  param::Arg<std::string>{"photoId"}, param::Arg<CullDecision>{"decision"});
  // The Arg entries follow the handler's parameter order. Keeper and sibling are both strings, so
  // swapping them would still compile but exchange their roles.
  table.add_async("promote_burst_sibling", promote_burst_sibling, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::Arg<std::string>{"keeperId"},
                  param::Arg<std::string>{"siblingId"});
}

}  // namespace imaging::culling
