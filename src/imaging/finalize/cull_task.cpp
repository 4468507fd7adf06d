/*
 * Runs an engagement's cull in the background, from finding its models and scoring profile to
 * storing and announcing the outcome. spawn_cull_task starts the coroutine, which resolves the
 * inputs, runs the pipeline and persists the result, sending the disk-bound and long work to the
 * blocking pool. Failures are carried as values and folded into a CullOutcome, so a failed profile
 * or pipeline still reaches the persist and emit step. The cull slot's generation ties the run to
 * its claim: it goes with the pipeline, is checked again before the outcome is written, and the
 * slot is held until that is done.
 */
#include "imaging/finalize/cull_task.hpp"

#include <nlohmann/json.hpp>

#include <variant>

#include "base/utf8.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/types_json.hpp"
#include "cache/session_path.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/manifest_policy.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/culling/ml/runtime_resources.hpp"
#include "imaging/culling/run.hpp"
#include "imaging/finalize/model_paths.hpp"
#include "imaging/finalize/profile_choice.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"
#include "runtime/blocking.hpp"
#include "runtime/executor.hpp"

namespace imaging::finalize {
namespace {

constexpr std::string_view k_log_target = "imaging::finalize";

using cache::manifest::CullOutcome;
using culling::signals::ScoringProfile;
using errors::CommandError;
using errors::ImagingErrorKind;

// What a run on the blocking pool came to: not set up, failed, or done.
using WorkResult = std::variant<CommandError, errors::ImagingError, culling::CullSummary>;

CullOutcome failed(std::string reason) { return CullOutcome{CullOutcome::Failed{std::move(reason)}}; }

// Does the blocking part of a run from start to finish. A CommandError means that the manifest
// could not be opened; an ImagingError comes from the state check or from the pipeline itself.
// outcome_of words the two differently, so the distinction has to be kept.
WorkResult run_on_manifest(const lib::AppHandle& app, const std::filesystem::path& data_dir,
                           const std::string& engagement_id, const ScoringProfile& profile,
                           const culling::CullModelPaths& paths, std::uint64_t generation) {
  auto opened = command_kit::open_session_manifest<void>(data_dir, engagement_id,
                                                         command_kit::MissingManifest<void>::require_existing());
  if (!opened) return errors::to_command_error(std::move(opened).error());
  // A reference into `opened`, which therefore has to stay in scope until the pipeline returns.
  const auto& manifest = std::get<0>(opened.value());
  // A reset or commit that came before the run started: nothing is culled.
  const auto row = cache::manifest::engagement_state::get_engagement_state(manifest, engagement_id);
  // Only a row that was read and shows another state stops the run; a failed read or an absent row
  // lets it go on. The early stop is reported as a cancellation, so it ends as Cancelled and not
  // as Failed.
  if (row && row.value() && row.value()->state != cache::manifest::EngagementStateKind::Finalizing) {
    LF_INFO(k_log_target, "engagement=" + engagement_id + " left Finalizing before pipeline started; aborting");
    return errors::ImagingError(errors::ImagingError::PipelineCancelled{});
  }
  culling::AppCullEventSink sink(app);
  // The claim and the sink are locals passed by address and reference, which works because the
  // pipeline call is synchronous.
  const culling::RunClaim claim{&app.app_state(), engagement_id, generation};
  auto summary = culling::run_cull_pipeline(engagement_id, profile, manifest, paths, app.app_state(), sink, &claim);
  if (!summary) return std::move(summary).error();
  return std::move(summary).value();
}

runtime::Task<WorkResult> run_cull_work(const lib::AppHandle& app, const std::string& engagement_id,
                                        const ScoringProfile& profile, const culling::CullModelPaths& paths,
                                        std::uint64_t generation) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return errors::to_command_error(data_dir.error());
  auto result =
      co_await runtime::spawn_blocking([&] {
        return run_on_manifest(app, data_dir.value(), engagement_id, profile, paths, generation);
      });
  // Two layers of failure meet here: `result` is empty when the blocking task itself failed, while
  // errors met inside run_on_manifest arrive as an ordinary value and pass through unchanged.
  if (!result) co_return command_kit::blocking_task_failed(result.error());
  co_return std::move(result).value();
}

// The name in the choice stored at finalize; an unreadable record is an
// `Io` failure, so the cull ends failed rather than quietly culling with
// another profile.
base::Result<std::optional<std::string>, errors::ScoringProfileError> stored_profile_name(
    const lib::AppHandle& app, const std::string& engagement_id) {
  // Folds folder, session path and record failures into the one error type that resolve_inputs can
  // carry as its profile result.
  const auto io = [](std::string text) {
    return base::fail(errors::ScoringProfileError{errors::ScoringProfileErrorKind::Io, std::move(text)});
  };
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return io(data_dir.error().message());
  const auto session = cache::session_path::session_dir(data_dir.value(), engagement_id);
  if (!session) return io(session.error().message());
  auto choice = read_profile_choice(session.value());
  if (!choice) return io(std::move(choice).error());
  // Success may still hold no name; resolve_scoring_profile then falls back to the environment
  // variable or the built-in preset.
  return std::move(choice).value();
}

struct CullInputs {
  culling::CullModelPaths paths;
  // Holds its own failure, so it must be checked before the value is used; the background task
  // does so before it starts the pipeline.
  base::Result<ScoringProfile, errors::ScoringProfileError> profile;
};

// Both steps touch the disk (a model's integrity check reads the model, a
// profile path may name a slow or odd file), which the runtime's workers
// must never wait on: this runs on the blocking pool.
CullInputs resolve_inputs(const lib::AppHandle& app, const std::string& engagement_id,
                          const ProfileRequest& request) {
  auto paths = resolve_model_paths(&app);
  // A request without a stored choice uses its own name and never opens the session record.
  if (!request.stored_choice) return CullInputs{std::move(paths), resolve_scoring_profile(request.name)};
  auto name = stored_profile_name(app, engagement_id);
  if (!name) return CullInputs{std::move(paths), base::fail(std::move(name).error())};
  return CullInputs{std::move(paths), resolve_scoring_profile(name.value())};
}

// Maps each way a run can end to one outcome. The CommandError code decides the wording: Internal
// is reported as a panicked task, any other code as an unavailable manifest. Pipeline errors have
// a mapping of their own, and a finished run passes on its low-coverage buckets.
CullOutcome outcome_of(const std::string& engagement_id, WorkResult result) {
  if (const auto* error = std::get_if<CommandError>(&result)) {
    LF_ERROR(k_log_target,
             "cull of engagement=" + engagement_id + " aborted before the pipeline result: " + error->text());
    return failed((error->code == errors::CommandErrorCode::Internal ? "cull pipeline task panicked: "
                                                                      : "manifest unavailable: ") +
                  error->text());
  }
  if (const auto* error = std::get_if<errors::ImagingError>(&result))
    return cull_pipeline_error_outcome(engagement_id, *error);
  const auto& summary = std::get<culling::CullSummary>(result);
  LF_INFO(k_log_target, "cull pipeline complete for engagement=" + engagement_id +
                            " low_coverage_buckets=" + std::to_string(summary.low_coverage_buckets.size()));
  return CullOutcome{CullOutcome::Succeeded{summary.low_coverage_buckets}};
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const CullFinishedEvent& event) {
  out = nlohmann::ordered_json::object();
  out["engagementId"] = event.engagement_id;
  const auto text = cache::manifest::to_json_text(event.outcome);
  // The outcome goes through the manifest's own JSON text and is parsed back, so the event shows
  // the same form as that serializer. If the text cannot be made, the event still goes out with a
  // null outcome.
  out["outcome"] = text ? nlohmann::ordered_json::parse(text.value()) : nlohmann::ordered_json(nullptr);
}

// Picks the profile from the first source that applies: the given name, then SCORING_PROFILE_PATH,
// then the "lifestyle" preset. A given name is tried as a preset and then as a file path, so
// "lifestyle" loads the embedded profile while "my/profile.json" is read from disk if no preset
// has that name. Once a source is chosen, its failure is returned and no later source is tried.
base::Result<ScoringProfile, errors::ScoringProfileError> resolve_scoring_profile(
    const std::optional<std::string>& profile_name) {
  using errors::ScoringProfileError;
  const auto env_path = culling::ml::utf8_env("SCORING_PROFILE_PATH");
  if (profile_name) {
    auto preset = culling::signals::load_default_profile(*profile_name);
    if (preset) {
      LF_INFO(k_log_target, "cull profile resolved: source=embedded name=" + *profile_name);
      return preset;
    }
    // Only an unknown name may be a path. A preset that is known but fails to load returns its own
    // error, which a second attempt as a file would hide.
    if (preset.error().kind != errors::ScoringProfileErrorKind::UnknownPreset) return preset;
    auto file = culling::signals::load_profile_from_path(*profile_name);
    if (!file)
      return base::fail(ScoringProfileError{errors::ScoringProfileErrorKind::UnknownPreset,
                                            base::debug_quote(*profile_name) +
                                                " is not a recognised preset name and could not be loaded as a path: " +
                                                file.error().message()});
    LF_INFO(k_log_target, "cull profile resolved: source=path path=" + *profile_name);
    return file;
  }
  if (env_path) {
    auto file = culling::signals::load_profile_from_path(*env_path);
    if (file) LF_INFO(k_log_target, "cull profile resolved: source=env-var path=" + *env_path);
    return file;
  }
  auto preset = culling::signals::load_default_profile("lifestyle");
  if (preset) LF_INFO(k_log_target, "cull profile resolved: source=embedded name=lifestyle");
  return preset;
}

// Gives a missing runtime, a missing model and a cancellation outcomes of their own, so they can
// be told apart from a real failure; every other kind becomes Failed with the error's message.
CullOutcome cull_pipeline_error_outcome(std::string_view engagement_id, const errors::ImagingError& error) {
  const std::string id(engagement_id);
  switch (error.kind()) {
    case ImagingErrorKind::OnnxRuntimeUnavailable:
      LF_ERROR(k_log_target, "cull pipeline could not start for engagement=" + id +
                                 ": ONNX Runtime unavailable: " + error.message());
      return CullOutcome{CullOutcome::RuntimeMissing{}};
    case ImagingErrorKind::ModelFileMissing: {
      // The pointer from as<>() is used unchecked because the switch has just matched this kind.
      const std::string reason = error.as<errors::ImagingError::ModelFileMissing>()->detail;
      LF_WARN(k_log_target, "cull pipeline skipped (model missing) for engagement=" + id + ": " + reason +
                                ". All cull decisions remain pending.");
      return CullOutcome{CullOutcome::SkippedModelMissing{reason}};
    }
    case ImagingErrorKind::PipelineCancelled:
      LF_INFO(k_log_target,
              "cull pipeline cancelled for engagement=" + id + "; partial results retained for completed buckets");
      return CullOutcome{CullOutcome::Cancelled{}};
    default:
      LF_ERROR(k_log_target, "cull pipeline failed for engagement=" + id + ": " + error.message());
      return failed(error.message());
  }
}

// Stores the outcome if the run still owns the engagement, then sends the event in every case,
// even when nothing was stored or the write failed. Listeners thus learn that the cull ended, but
// the event is no proof that the manifest holds the outcome. Without a `claim_generation` the
// ownership check is skipped.
runtime::Task<void> persist_and_emit_cull_outcome(lib::AppHandle app, std::string engagement_id,
                                                  CullOutcome outcome, std::optional<std::uint64_t> claim_generation) {
  bool written = false;
  auto stored = co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const cache::manifest::Manifest& manifest) -> base::Result<void, errors::ManifestError> {
        // A run whose claim has been superseded leaves the manifest alone, so it cannot overwrite
        // a newer run's outcome. This counts as success with `written` still false, which leads to
        // the "not stored" log line below.
        if (claim_generation && !app.app_state().is_current_claim(engagement_id, *claim_generation)) return {};
        auto recorded =
            cache::manifest::engagement_state::record_cull_outcome_while_finalizing(manifest, engagement_id, outcome);
        if (!recorded) return base::fail(std::move(recorded).error());
        written = recorded.value();
        return {};
      });
  if (stored && !written)
    LF_INFO(k_log_target, "cull outcome of engagement=" + engagement_id +
                              " not stored: the engagement was reset or committed while its cull ran");
  if (!stored)
    LF_ERROR(k_log_target,
             "failed to persist cull outcome for engagement=" + engagement_id + ": " + stored.error().text());
  lib::AppEventSink<lib::Event::CullFinished> sink(app);
  sink.emit_event(CullFinishedEvent{engagement_id, outcome});
}

// The parameters are taken by value because the coroutine outlives the call that spawned it; the
// blocking lambdas refer to the copies in its frame.
runtime::Task<void> run_cull_background_task(lib::AppHandle app, std::string engagement_id, lib::CullSlot slot,
                                             ProfileRequest profile_request) {
  auto total = timing::scope(engagement_id, "finalize.cull_total");
  LF_INFO(k_log_target, "starting cull pipeline for engagement=" + engagement_id);
  CullOutcome outcome;
  auto inputs = co_await runtime::spawn_blocking([&] { return resolve_inputs(app, engagement_id, profile_request); });
  if (!inputs) {
    outcome = outcome_of(engagement_id, command_kit::blocking_task_failed(inputs.error()));
  } else if (const auto& profile = inputs.value().profile; !profile) {
    outcome = failed("scoring profile load failed: " + profile.error().message());
    LF_ERROR(k_log_target, "could not load scoring profile for engagement=" + engagement_id + ": " +
                               profile.error().message());
  } else {
    auto result =
        co_await run_cull_work(app, engagement_id, profile.value(), inputs.value().paths, slot.generation());
    outcome = outcome_of(engagement_id, std::move(result));
  }
  // The slot is still held here, so the claim check inside compares against a live generation. The
  // block after it moves the slot into a local that is destroyed at once, giving it up only after
  // the outcome has been stored and sent, and before the total timing is closed.
  co_await persist_and_emit_cull_outcome(app, engagement_id, outcome, slot.generation());
  { const lib::CullSlot released = std::move(slot); }
  total.reset();
}

void spawn_cull_task(const lib::AppHandle& app, std::string_view engagement_id, lib::CullSlot slot,
                     ProfileRequest profile) {
  // The cancel state is reset before the task is spawned: done afterwards, it could wipe out a
  // cancel request meant for this new run.
  app.app_state().reset_cancel(engagement_id);
  runtime::spawn(run_cull_background_task(app, std::string(engagement_id), std::move(slot), std::move(profile)));
}

}  // namespace imaging::finalize
