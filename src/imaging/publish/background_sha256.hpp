#pragma once
// The SHA-256 an upload is recorded with, taken of the buffer being sent
// while the request is on its way: the hash then costs the batch no time of
// its own, and still describes exactly the bytes sent.
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace imaging::publish::s3_upload {

class BackgroundSha256 {
 public:
  struct State;

  /// Starts hashing `bytes` on the blocking pool. `bytes` must stay alive and
  /// unchanged until `get` or the destructor has returned.
  explicit BackgroundSha256(std::span<const std::uint8_t> bytes);
  /// Waits for a hash the pool is computing; one it has not started yet is
  /// dropped without touching the bytes.
  ~BackgroundSha256();
  BackgroundSha256(const BackgroundSha256&) = delete;
  BackgroundSha256& operator=(const BackgroundSha256&) = delete;

  /// Blocking: the lower-case hexadecimal SHA-256, computed on this thread
  /// when the pool has not started it.
  std::string get();

 private:
  std::shared_ptr<State> state_;
};

}  // namespace imaging::publish::s3_upload
