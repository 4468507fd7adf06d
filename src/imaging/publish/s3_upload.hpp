#pragma once
// The upload transport: one photo's gallery source PUT to its presigned
// object-storage URL with the Content-MD5 it was signed for. The bytes are
// read once and checked against that MD5 before any request; transient
// failures (transport errors, 5xx, 429) are tried again after 500 ms and
// 1000 ms, three attempts in all; every other status is final. At most four
// uploads run at once in the process: a permit of the shared semaphore is
// held from before the read until the last attempt or delay has ended.
//
// A presigned URL's query carries its signature and credentials: it never
// reaches a message, a log line or an error of this module.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/io_error.hpp"
#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "http_client/http_client.hpp"
#include "lib/app_state.hpp"
#include "runtime/semaphore.hpp"
#include "runtime/task.hpp"

namespace imaging::publish::s3_upload {

class ReadAhead;

/// Why one photo's upload failed.
struct UploadError {
  struct Refused {
    std::string message;  // the URL check's refusal
  };
  struct Cancelled {};
  struct ContentMd5Mismatch {};
  struct SemaphoreClosed {
    std::string detail;  // the semaphore's own error text
  };
  struct SourceRead {
    base::IoError error;
  };
  struct HttpStatus {
    std::uint16_t status = 0;
  };
  struct RetriesExhausted {
    std::uint32_t attempts = 0;
    std::string last_message;
  };
  using Value =
      std::variant<Refused, Cancelled, ContentMd5Mismatch, SemaphoreClosed, SourceRead, HttpStatus, RetriesExhausted>;
  Value value;

  /// The display text, e.g. "upload rejected with HTTP 403".
  std::string message() const;
};

/// upload_refused, cancelled, internal, network_unavailable by variant, the
/// text as message; a source read becomes file_system "File I/O error: ...".
errors::CommandError to_command_error(UploadError error);

/// The time-out of one attempt: 30 s plus one second per full 128 KiB
/// (131,072 bytes) of the body.
std::chrono::seconds upload_request_timeout(std::uint64_t size_bytes);

/// The fixed settings of the uploads, handed to the transport together.
struct UploadSettings {
  const http_client::Client* client = nullptr;  // the shared `UPLOAD` client in the application
  std::uint32_t max_attempts = 3;
  std::chrono::milliseconds base_delay{500};  // after failed attempt n: base × 2^(n−1)
  std::shared_ptr<runtime::Semaphore> permits;  // `AppState::upload_permits()`
  lib::AppState::CancelFlag cancel;             // the engagement's flag
  bool allow_loopback = false;                  // only test runs allow localhost URLs
};

/// The outcome of one attempt.
struct AttemptOutcome {
  enum class Kind : std::uint8_t { Success, Transient, Final };
  Kind kind = Kind::Success;
  std::string message;       // Transient: what the retry warning and the last error say
  std::uint16_t status = 0;  // Final: the status code

  static AttemptOutcome success() { return {Kind::Success, {}, 0}; }
  static AttemptOutcome transient(std::string message) { return {Kind::Transient, std::move(message), 0}; }
  static AttemptOutcome final_status(std::uint16_t status) { return {Kind::Final, {}, status}; }
};

/// 200 to 299 success; 500 to 599 and 429 transient, "HTTP {code} {reason}"
/// (a code without a standard phrase stands alone); anything else final.
AttemptOutcome classify_status(int status);

/// The blocking steps of an upload (the body's read and check, each attempt)
/// run through `runtime::continue_blocking`: the caller goes on on the
/// blocking-pool thread that ran them, so a batch sending photo after photo
/// does not switch threads twice per photo. Callers hop back (a
/// `spawn_blocking`, a timer) before work that belongs on the executor.
///
/// Sends one PUT on the blocking pool and classifies its outcome; a failure
/// without a response is transient with the sanitised transport error (no
/// query). The response body is discarded unread.
runtime::Task<AttemptOutcome> put_attempt(const http_client::Client& client, const http_client::Request& request);

/// One attempt, numbered from 1.
using Attempt = std::function<runtime::Task<AttemptOutcome>(std::uint32_t attempt)>;

/// Runs `attempt` up to `settings.max_attempts` times: the cancel flag is
/// read before each one; a transient failure waits base × 2^(n−1) on the
/// runtime's timer (with the warning "upload attempt {n}/{max} failed for
/// {label} ({message}); retrying in {ms}ms") unless it was the last.
runtime::Task<base::Result<void, UploadError>> retry_with_backoff(const UploadSettings& settings,
                                                                  std::string label, Attempt attempt);

/// `retry_with_backoff` over `put_attempt` with the same request each time.
runtime::Task<base::Result<void, UploadError>> put_with_retry(const UploadSettings& settings,
                                                              const http_client::Request& request, std::string label);

/// A source's bytes, read once and checked against the presigned MD5.
struct CheckedBody {
  std::string bytes;
};

/// Blocking: reads the whole file at `source` and refuses bytes whose MD5
/// differs from `expected_md5` (`ContentMd5Mismatch`); a read failure is
/// `SourceRead`.
base::Result<CheckedBody, UploadError> read_checked_body(const std::filesystem::path& source,
                                                        std::string_view expected_md5);

/// One upload ready for its attempts: the permit it holds until it is
/// dropped, the request every attempt sends and the label of its log lines.
struct PreparedUpload {
  std::optional<runtime::Semaphore::Permit> permit;
  http_client::Request request;
  std::string label;
};

/// Everything of `put_presigned_file` before the first attempt: checks the
/// URL, the cancel flag, then takes a permit and reads and checks the body,
/// or, when `ahead` is given, takes over the permit and the body it read.
runtime::Task<base::Result<PreparedUpload, UploadError>> prepare_upload(const UploadSettings& settings,
                                                                        std::string presigned_url,
                                                                        std::filesystem::path source,
                                                                        std::string expected_md5,
                                                                        std::unique_ptr<ReadAhead> ahead);

/// Runs the attempts of a prepared upload; the permit and the body are given
/// back when the returned task is gone. The SHA-256 of the body is computed on
/// the blocking pool while the first attempt is on its way. On success: that
/// SHA-256.
runtime::Task<base::Result<std::string, UploadError>> send_prepared(const UploadSettings& settings,
                                                                    PreparedUpload upload);

/// Uploads the file at `source` to `presigned_url` with the header
/// "Content-MD5: `expected_md5`": checks the URL (before anything else), the
/// cancel flag, waits for a permit, reads the file once, refuses bytes whose
/// MD5 differs from `expected_md5`, then runs the attempts with the request
/// time-out of the size. On success: the lower-case hexadecimal SHA-256 of
/// the bytes that were sent.
runtime::Task<base::Result<std::string, UploadError>> put_presigned_file(const UploadSettings& settings,
                                                                         std::string presigned_url,
                                                                         std::filesystem::path source,
                                                                         std::string expected_md5);

}  // namespace imaging::publish::s3_upload
