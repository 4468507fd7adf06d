#pragma once
// The next photo's body read while the current one is being sent. An upload
// batch sends its photos one after the other; reading and checking the next
// source (the MD5 of half a megabyte takes about half as long as its
// transfer) meanwhile keeps the connection busy. A read-ahead holds a permit
// of the upload semaphore from its start, so the process never has more than
// its four bodies in memory and never more than four uploads between their
// permit and their last attempt; it is only started when a permit is free at
// that moment and no upload is waiting for one.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "imaging/publish/s3_upload.hpp"
#include "runtime/semaphore.hpp"

namespace imaging::publish::s3_upload {

class ReadAhead {
 public:
  struct State;

  /// Starts reading and checking `source` on the blocking pool, or none when
  /// the URL would be refused, the cancel flag is set or no permit is free
  /// right now (the photo is then read in its turn, as usual).
  static std::unique_ptr<ReadAhead> start(const UploadSettings& settings, const std::string& presigned_url,
                                          std::filesystem::path source, std::string expected_md5);

  /// Dropping a read-ahead that is still running lets it finish on its own;
  /// its permit is given back once its buffer is gone.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  /// The permit, handed to the upload that uses the body. Once only.
  std::optional<runtime::Semaphore::Permit> take_permit();

  /// The body when the read has ended, without waiting.
  std::optional<base::Result<CheckedBody, UploadError>> try_take();

  /// Blocking: the body, reading it on this thread when the pool has not
  /// started it yet, or waiting for the pool's read to end.
  base::Result<CheckedBody, UploadError> take();

 private:
  explicit ReadAhead(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

}  // namespace imaging::publish::s3_upload
