/*
 * Runs one engagement through the cull pipeline and turns the outcome into a single output line
 * and an exit status. The profile is loaded on the caller's thread; the pipeline then runs as a
 * job on the blocking pool while the caller waits up to the timeout. Inside the job the manifest
 * is opened, the engagement's cancel flag is fetched from the application state, and a sink
 * forwards events while it may raise that flag. Failures at each stage become command errors, so
 * the caller prints them in the same shape.
 */
#include "tools/cull_mode.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <variant>

#include "command_kit/app_folders.hpp"
#include "command_kit/manifest_policy.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/culling/run.hpp"
#include "runtime/blocking_pool.hpp"
#include "tools/script_runner.hpp"

namespace harness {
namespace {

namespace culling = imaging::culling;
using errors::CommandError;

std::optional<std::filesystem::path> path_from(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr) return std::nullopt;
  return std::filesystem::path(value);
}

// Prints through the application's sink, then counts: the cancel flag is set
// once the chosen "cull-progress" has been printed.
class CancellingSink final : public culling::CullEventSink {
 public:
  CancellingSink(const lib::AppHandle& app, lib::AppState::CancelFlag flag, std::optional<std::uint64_t> cancel_after)
      : printed_(app), flag_(std::move(flag)), cancel_after_(cancel_after) {}

  void progress(const culling::CullProgressEvent& event) override {
    printed_.progress(event);
    // Equality makes this fire once: with cancel_after 3, the first two events only count, and the
    // third is printed before the flag is set. Without a value nothing is counted.
    if (cancel_after_ && ++seen_ == *cancel_after_) flag_->store(true);
  }
  void cancelled(const culling::CullCancelledEvent& event) override { printed_.cancelled(event); }

 private:
  culling::AppCullEventSink printed_;
  lib::AppState::CancelFlag flag_;
  std::optional<std::uint64_t> cancel_after_;
  std::uint64_t seen_ = 0;
};

using CullAnswer = base::Result<culling::CullSummary, CommandError>;

CullAnswer cull_on_this_thread(const lib::AppHandle& app, const CullRequest& request,
                               const culling::signals::ScoringProfile& profile) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return base::fail(errors::to_command_error(std::move(data_dir).error()));
  // As the finalize task: the manifest must exist, and its one connection
  // serves the whole run.
  auto opened = command_kit::open_session_manifest<void>(data_dir.value(), request.engagement_id,
                                                         command_kit::MissingManifest<void>::require_existing());
  if (!opened) return base::fail(errors::to_command_error(std::move(opened).error()));
  // This reference points into `opened`, which has to stay alive until the pipeline returns.
  const auto& manifest = std::get<0>(opened.value());

  auto& state = app.app_state();
  // The pipeline is handed `state` and the engagement id rather than this flag, so the flag must
  // come from that same state under that same id.
  const auto flag = state.cancel_flag_for(request.engagement_id);
  // Zero means cancelled before the start. The sink cannot do this, since its count is already 1
  // at the first comparison. An empty optional does not equal 0, so an ordinary run leaves the
  // flag alone.
  if (request.cancel_after == 0) flag->store(true);
  CancellingSink sink(app, flag, request.cancel_after);
  auto summary = culling::run_cull_pipeline(request.engagement_id, profile, manifest,
                                            model_paths_from_environment(), state, sink);
  if (!summary) return base::fail(errors::to_command_error(std::move(summary).error()));
  return std::move(summary).value();
}

}  // namespace

culling::models::CullModelPaths model_paths_from_environment() {
  culling::models::CullModelPaths paths;
  paths.detector = path_from("CENTERFACE_MODEL_PATH");
  paths.landmarker = path_from("FACE_LANDMARKER_MODEL_PATH");
  paths.eye_state = path_from("EYE_STATE_MODEL_PATH");
  paths.expression = path_from("EXPRESSION_MODEL_PATH");
  return paths;
}

base::Result<culling::signals::ScoringProfile, CommandError> load_cull_profile(const std::string& name_or_path) {
  // The preset lookup comes first, so a preset's name wins over a file of the same name.
  auto profile = culling::signals::preset_text(name_or_path)
                     ? culling::signals::load_default_profile(name_or_path)
                     : culling::signals::load_profile_from_path(name_or_path);
  if (!profile) return base::fail(errors::to_command_error(std::move(profile).error()));
  return std::move(profile).value();
}

int run_cull(const lib::AppHandle& app, const CullRequest& request,
             const std::function<void(std::string_view)>& write_line, std::chrono::milliseconds timeout,
             const std::function<void(std::string_view)>& diagnostic) {
  auto profile = load_cull_profile(request.profile);
  // A bad profile ends the run here, before a pool job is spawned or the timeout starts.
  if (!profile) {
    write_line(R"({"error":)" + profile.error().json_text() + "}");
    return k_exit_rejected;
  }
  // The job owns what it reads: after a time-out it may still be running.
  auto done = runtime::blocking_pool().spawn(
      [app, request, profile = std::make_shared<culling::signals::ScoringProfile>(std::move(profile).value())] {
        // The closure holds the profile through a shared pointer, so copies of the closure share
        // one profile.
        return cull_on_this_thread(app, request, *profile);
      });
  // The wait also covers time the job spends queued. On a time-out only the diagnostic is written,
  // with no result or error line.
  if (done.wait_for(timeout) != std::future_status::ready) {
    diagnostic("the cull did not finish within " + describe_timeout(timeout));
    return k_exit_timeout;
  }
  auto outcome = done.get();
  // Two layers of failure are unpacked: this one is the pool task's own, while `answer` below
  // carries the command error that the cull itself returned.
  if (!outcome) {
    write_line(R"({"error":)" + command_kit::blocking_task_failed(outcome.error()).json_text() + "}");
    return k_exit_rejected;
  }
  const auto& answer = outcome.value();
  if (!answer) {
    write_line(R"({"error":)" + answer.error().json_text() + "}");
    return k_exit_rejected;
  }
  // The ordered type keeps keys in insertion order, and dump() without an indent stays on one
  // line.
  nlohmann::ordered_json summary = answer.value();
  write_line(R"({"result":)" + summary.dump() + "}");
  return k_exit_resolved;
}

}  // namespace harness
