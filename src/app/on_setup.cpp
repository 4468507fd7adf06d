/*
 * Prepares the application in two stages. The first runs on the calling thread: it replaces the
 * run marker, registers the states that commands look up through the application handle, and tries
 * the face-model runtime. The second is a task on the executor that resumes culls and sweeps
 * downloads; a wrapper around it fulfils the returned future. Problems handled here are logged and
 * the remaining steps still run.
 */
#include "app/on_setup.hpp"

#include <chrono>
#include <memory>
#include <string>

#include "app/run_marker.hpp"
#include "command_kit/app_folders.hpp"
#include "imaging/culling/ml/ort_runtime.hpp"
#include "imaging/culling/ml/tier_detection.hpp"
#include "imaging/finalize/recovery.hpp"
#include "imaging/model_install/partial_download_sweep.hpp"
#include "integrations/google_calendar/state.hpp"
#include "logging/log.hpp"
#include "logging/panic_hook.hpp"
#include "platform/linux/proc_info.hpp"
#include "runtime/blocking.hpp"
#include "runtime/executor.hpp"

namespace app {
namespace {

// A clock set before 1970 gives 0 instead of wrapping round to a huge unsigned number.
std::uint64_t now_secs() {
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

void start_run_marker(const lib::AppHandle& app) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) {
    LF_WARN("run_marker", "run marker disabled: " + data_dir.error().message());
    return;
  }
  // begin_run judges the old marker and then overwrites it, so its result is the only trace of the
  // previous run; both the log line and the report below come from it.
  const auto previous = app::run_marker::begin_run(data_dir.value(), app.config().version, now_secs(), platform::linux::boot_time_secs());
  app::run_marker::log_previous_run(previous);
  // A state registered earlier stays; this one is dropped.
  (void)app.manage(std::make_shared<app::run_marker::RunMarkerState>(data_dir.value(), app::run_marker::report_for(previous)));
}

// A first load of the runtime, so a missing library shows in the log at
// start-up; the commands that need it report its absence themselves.
void probe_face_models_runtime() {
  namespace ml = imaging::culling::ml;
  // A failed load is only logged, and the tier line is written either way.
  if (auto loaded = ml::ort_runtime::ensure_loaded(); !loaded)
    LF_ERROR("imaging::ort_runtime", "ONNX Runtime unavailable at startup: " + loaded.error().message());
  LF_INFO("imaging::tier_detection", ml::tier_log_line(ml::detect_tier()));
}

// Shares ownership of the promise, since on_setup returns long before the task may end. The value
// is set after a failure too; otherwise a waiter would get a broken-promise error instead of a
// completed future.
runtime::Task<void> signal_when_done(runtime::Task<void> task, std::shared_ptr<std::promise<void>> done) {
  try {
    co_await task;
  } catch (...) {
    logging::panic_hook::report_current_exception();
  }
  done->set_value();
}

}  // namespace

// The Google Calendar state, over the application's keychain: the system's,
// whose items carry the application identifier as their service name.
void manage_google_calendar_state(const lib::AppHandle& app) {
  if (const auto keychain = app.try_state<platform::Keychain>())
    (void)app.manage(integrations::google_calendar::GoogleCalendarState::for_app(app.config(), keychain));
  else
    LF_ERROR("integrations::google_calendar", "Google Calendar unavailable: the application has no keychain");
}

std::shared_future<void> on_setup(const lib::AppHandle& app) {
  start_run_marker(app);
  manage_google_calendar_state(app);
  probe_face_models_runtime();
  auto done = std::make_shared<std::promise<void>>();
  // Taken before the spawn, because the task may finish at once on another thread. A caller may
  // drop this future: one that comes from a promise does not block when destroyed.
  std::shared_future<void> finished = done->get_future().share();
  runtime::spawn(signal_when_done(startup_task(app), done));
  return finished;
}

// Interrupted culls are resumed first; only then are partial model
// downloads swept.
runtime::Task<void> startup_task(lib::AppHandle app) {
  co_await imaging::finalize::reconcile_orphaned_culls(app);
  co_await sweep_orphaned_partial_downloads(app);
}

runtime::Task<void> sweep_orphaned_partial_downloads(lib::AppHandle app) {
  constexpr std::string_view k_target = "imaging::model_install";
  // Capturing `app` by reference works because this coroutine waits for the closure, and the
  // handle lives in the coroutine's frame until then.
  const auto swept = co_await runtime::spawn_blocking([&app]() -> std::uint64_t {
    const auto models = imaging::model_install::ensure_models_dir(app);
    if (!models) {
      LF_WARN(k_target, "skipping startup partial-file sweep: " + models.error().message());
      return 0;
    }
    return imaging::model_install::sweep_partial_files_in_dir(models.value(), imaging::model_install::process_start_time());
  });
  // This failure is the blocking task's own. A models folder that could not be prepared was
  // already logged inside the closure and arrives here as 0, which logs nothing.
  if (!swept) {
    LF_WARN(k_target, "skipping startup partial-file sweep: " + swept.error().message);
  } else if (swept.value() > 0) {
    LF_INFO(k_target, "swept " + std::to_string(swept.value()) + " orphaned partial model download(s) on startup");
  }
}

}  // namespace app
