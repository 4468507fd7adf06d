/*
 * Reads and checks one photo's body on the blocking pool while its owner does other work. The
 * posted job shares ownership of the State, so a dropped owner leaves nothing dangling. The
 * `claimed` flag gives the read to either the job or take, never both, and a body read by the job
 * is handed over under the mutex, once.
 */
#include "imaging/publish/read_ahead.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "commands/ipc_path.hpp"
#include "runtime/blocking_pool.hpp"

namespace imaging::publish::s3_upload {

// Shared by the owner and the pool's job: whoever claims the read first does
// it; the owner waits for a read the pool has claimed.
struct ReadAhead::State {
  std::filesystem::path source;
  std::string expected_md5;
  // Declared before `body` and so destroyed after it: an untaken permit goes back once the buffer
  // is freed.
  std::optional<runtime::Semaphore::Permit> permit;
  std::atomic<bool> claimed{false};
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<base::Result<CheckedBody, UploadError>> body;
};

namespace {

// An exception must become a result here; otherwise `body` would stay empty and a waiting take
// would never wake.
base::Result<CheckedBody, UploadError> read_or_report(const ReadAhead::State& state) {
  try {
    return read_checked_body(state.source, state.expected_md5);
  } catch (...) {
    return base::fail(UploadError{UploadError::SourceRead{base::IoError::other("background task failed")}});
  }
}

}  // namespace

ReadAhead::ReadAhead(std::shared_ptr<State> state) : state_(std::move(state)) {}

ReadAhead::~ReadAhead() = default;

std::unique_ptr<ReadAhead> ReadAhead::start(const UploadSettings& settings, const std::string& presigned_url,
                                            std::filesystem::path source, std::string expected_md5) {
  if (!commands::ipc_path::validate_presigned_put_url(presigned_url, settings.allow_loopback)) return nullptr;
  if (settings.cancel && settings.cancel->load()) return nullptr;
  auto permit = settings.permits->try_acquire();
  if (!permit) return nullptr;

  auto state = std::make_shared<State>();
  state->source = std::move(source);
  state->expected_md5 = std::move(expected_md5);
  state->permit.emplace(std::move(permit).value());
  runtime::blocking_pool().post([state] {
    // exchange returns the old value, so only the first claimant sees false and reads.
    if (state->claimed.exchange(true)) return;
    auto body = read_or_report(*state);
    const std::lock_guard lock(state->mutex);
    state->body.emplace(std::move(body));
    state->finished.notify_all();
  });
  return std::unique_ptr<ReadAhead>(new ReadAhead(std::move(state)));
}

// exchange empties the optional; a plain move would leave it engaged with a moved-from permit.
std::optional<runtime::Semaphore::Permit> ReadAhead::take_permit() { return std::exchange(state_->permit, std::nullopt); }

std::optional<base::Result<CheckedBody, UploadError>> ReadAhead::try_take() {
  const std::lock_guard lock(state_->mutex);
  if (!state_->body) return std::nullopt;
  return std::exchange(state_->body, std::nullopt);
}

// Not to be called after try_take has returned a body: the claim stays set and the wait would not
// end.
base::Result<CheckedBody, UploadError> ReadAhead::take() {
  if (!state_->claimed.exchange(true)) return read_or_report(*state_);
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [&] { return state_->body.has_value(); });
  return std::move(*std::exchange(state_->body, std::nullopt));
}

}  // namespace imaging::publish::s3_upload
