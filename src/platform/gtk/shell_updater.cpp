/*
 * Runs update checks and installs as jobs on the blocking pool, one at a time, and answers the
 * page's call from there. A successful check stores its result in the shared state and an install
 * takes the release from it, so a check has to find something before an install is accepted.
 * Refusals for a busy updater or a missing release are sent at once on the calling thread.
 */
#include "platform/gtk/shell_updater.hpp"

#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "http_client/http_client.hpp"
#include "logging/log.hpp"
#include "platform/gtk/permissions.hpp"
#include "platform/updater/swap_install.hpp"
#include "runtime/blocking_pool.hpp"

namespace platform::gtk {
namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;

constexpr std::string_view k_target = "updater";
constexpr auto k_progress_interval = std::chrono::milliseconds(100);

std::string op(std::string_view name) { return std::string(k_shell_operation_prefix) + std::string(name); }

}  // namespace

// Each posted job holds its own shared pointer to this, so a job that outlives the ShellUpdater
// still has its settings, client and mutex. The mutex guards `candidate` and `busy`; `settings`
// and `emit` are written only by the constructor, before a job can exist.
struct ShellUpdater::State {
  updater::UpdaterSettings settings;
  Emit emit;
  // Archives are large: no total time-out, only a stall limit; release hosts
  // may redirect to their storage.
  http_client::Client download = http_client::build_or_default(
      [] {
        auto settings = http_client::transfer_no_redirect_settings();
        settings.follow_redirects = true;
        return settings;
      }(),
      "failed to build the update download client");
  std::mutex mutex;
  // A successful check overwrites this, with none when nothing newer exists. A failed check or
  // install leaves it, so the install can be tried again.
  std::optional<updater::Candidate> candidate;
  bool busy = false;  // one check or install at a time
};

ShellUpdater::ShellUpdater(updater::UpdaterSettings settings, Emit emit) : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
  state_->emit = std::move(emit);
}

ShellUpdater::~ShellUpdater() = default;

bool ShellUpdater::handles(std::string_view call_name) const {
  return call_name == op("updater|check") || call_name == op("updater|download_and_install");
}

void ShellUpdater::run(const lib::CommandCall& call) {
  // Any other name is taken for a check, so the caller must have asked `handles` first.
  const bool install = call.name == op("updater|download_and_install");
  {
    std::lock_guard lock(state_->mutex);
    if (state_->busy) {
      call.resolver.reject_text("an update check or install is already running");
      return;
    }
    if (install && !state_->candidate) {
      call.resolver.reject_text("no update to install: check for one first");
      return;
    }
    // Set under the same lock as the tests above, so two calls arriving together cannot both start
    // a job.
    state_->busy = true;
  }
  runtime::blocking_pool().post([state = state_, resolver = call.resolver, install] {
    // Runs before the answer is sent; a page that calls again as soon as it is answered would
    // otherwise be refused as busy.
    const auto done = [&state] {
      std::lock_guard lock(state->mutex);
      state->busy = false;
    };
    if (!install) {
      auto found = updater::check_for_update(state->settings, http_client::api());
      if (!found) {
        LF_WARN(k_target, "update check failed: " + found.error());
        done();
        resolver.reject_text(found.error());
        return;
      }
      {
        std::lock_guard lock(state->mutex);
        state->candidate = found.value();
      }
      done();
      if (!found.value()) {
        resolver.resolve("null");
        return;
      }
      const auto& candidate = *found.value();
      Json answer;
      answer["version"] = candidate.version;
      answer["currentVersion"] = candidate.current_version;
      answer["date"] = candidate.date ? Json(*candidate.date) : Json(nullptr);
      answer["body"] = candidate.notes ? Json(*candidate.notes) : Json(nullptr);
      answer["installLocationReadOnly"] = !updater::check_install_location(state->settings.program_dir);
      resolver.resolve(answer.dump());
      return;
    }

    updater::Candidate candidate;
    {
      std::lock_guard lock(state->mutex);
      // Copied so that the lock is not held during the download. `run` has checked that a release
      // is present, and `busy` keeps a check from replacing it meanwhile.
      candidate = *state->candidate;
    }
    // Chunks are summed and reported at most every 100 ms: the page needs
    // the share, not every buffer the transfer hands over.
    std::uint64_t pending = 0;
    auto last = Clock::now();
    const auto flush = [&] {
      if (pending == 0) return;
      state->emit(std::string(k_update_progress_event),
                  Json{{"event", "Progress"}, {"data", {{"chunkLength", pending}}}}.dump());
      pending = 0;
      last = Clock::now();
    };
    updater::ProgressSink sink;
    sink.started = [&](std::optional<std::uint64_t> length) {
      state->emit(std::string(k_update_progress_event),
                  Json{{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}}
                      .dump());
    };
    sink.progress = [&](std::uint64_t chunk) {
      pending += chunk;
      // With chunks of 1000 bytes at 30, 60 and 110 ms, the first two only add up and the third
      // sends one event with a chunkLength of 3000.
      if (Clock::now() - last >= k_progress_interval) flush();
    };
    sink.finished = [&] {
      // Sends what is left below the interval, so the reported chunks add up to the whole transfer
      // before "Finished".
      flush();
      state->emit(std::string(k_update_progress_event), Json{{"event", "Finished"}, {"data", nullptr}}.dump());
    };
    const auto installed = updater::download_and_install(candidate, state->settings, state->download, sink);
    if (!installed) {
      LF_WARN(k_target, "update install failed: " + installed.error());
      done();
      resolver.reject_text(installed.error());
      return;
    }
    LF_INFO(k_target, "update " + candidate.version + " installed; it runs after a restart");
    {
      std::lock_guard lock(state->mutex);
      state->candidate.reset();
    }
    done();
    resolver.resolve("null");
  });
}

}  // namespace platform::gtk
