#include "imaging/publish/background_sha256.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "hashing/file_hash.hpp"
#include "runtime/blocking_pool.hpp"

namespace imaging::publish::s3_upload {

// Whoever claims the work first does it; the owner waits for work the pool
// has claimed, so the bytes are never read after the owner let go of them.
struct BackgroundSha256::State {
  std::span<const std::uint8_t> bytes;
  std::atomic<bool> claimed{false};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::optional<std::string> hex;  // absent when the pool's attempt failed
};

BackgroundSha256::BackgroundSha256(std::span<const std::uint8_t> bytes) : state_(std::make_shared<State>()) {
  state_->bytes = bytes;
  runtime::blocking_pool().post([state = state_] {
    if (state->claimed.exchange(true)) return;
    std::optional<std::string> hex;
    try {
      hex = hashing::sha256_hex(state->bytes);
    } catch (...) {
      // The owner computes it itself.
    }
    const std::lock_guard lock(state->mutex);
    state->hex = std::move(hex);
    state->done = true;
    state->finished.notify_all();
  });
}

BackgroundSha256::~BackgroundSha256() {
  if (!state_->claimed.exchange(true)) return;
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [&] { return state_->done; });
}

std::string BackgroundSha256::get() {
  if (!state_->claimed.exchange(true)) {
    state_->done = true;  // nobody else will touch the state's result
    return hashing::sha256_hex(state_->bytes);
  }
  std::unique_lock lock(state_->mutex);
  state_->finished.wait(lock, [&] { return state_->done; });
  if (state_->hex) return *state_->hex;
  return hashing::sha256_hex(state_->bytes);
}

}  // namespace imaging::publish::s3_upload
