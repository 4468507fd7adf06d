/*
 * Uploads a photo with an HTTP PUT to a presigned URL. prepare_upload checks the URL, obtains a
 * permit and a verified body, and builds the request; send_prepared sends it, retrying when
 * needed, while a SHA-256 is computed over the same buffer. The permit travels inside
 * PreparedUpload, so it covers everything from the read to the last attempt. put_attempt reduces
 * each response or transport failure to an outcome, and retry_with_backoff decides from it whether
 * to go on. Files and network are used through continue_blocking, which the coroutines await.
 */
#include "imaging/publish/s3_upload.hpp"

#include <span>
#include <utility>

#include "base/file_bytes.hpp"
#include "base/utf8.hpp"
#include "commands/ipc_path.hpp"
#include "error_redaction/network.hpp"
#include "errors/imaging_error.hpp"
#include "hashing/file_hash.hpp"
#include "http_client/http_client.hpp"
#include "imaging/media/path_parts.hpp"
#include "imaging/publish/background_sha256.hpp"
#include "imaging/publish/log_targets.hpp"
#include "logging/log.hpp"
#include "runtime/blocking.hpp"
#include "runtime/executor.hpp"
#include "runtime/pool_call.hpp"
#include "imaging/publish/read_ahead.hpp"

namespace imaging::publish::s3_upload {
namespace {

namespace fs = std::filesystem;
using errors::CommandError;
using errors::CommandErrorCode;

constexpr std::chrono::seconds k_base_timeout{30};
constexpr unsigned k_bytes_per_second_shift = 17;  // one second per full 128 KiB

// The service presigns no larger photo (104,857,600 bytes); a source past it
// cannot be the file that was presigned.
constexpr std::size_t k_max_source_bytes = 100 * 1024 * 1024;

// A view, not a copy: `text` must outlive the span and must not be changed meanwhile.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The source's file name for log lines, or the whole path without one.
std::string upload_label(const fs::path& source) {
  const auto name = media::path_parts::file_name(source.native());
  return name ? base::utf8_lossy(*name) : base::display_path(source);
}

}  // namespace

// std::visit needs an overload for each alternative, so adding an error kind without a message
// here fails to compile.
std::string UploadError::message() const {
  struct Visitor {
    std::string operator()(const Refused& e) const { return e.message; }
    std::string operator()(const Cancelled&) const { return "upload cancelled"; }
    std::string operator()(const ContentMd5Mismatch&) const {
      return "source file changed since the upload was presigned (Content-MD5 mismatch)";
    }
    std::string operator()(const SemaphoreClosed& e) const { return "upload semaphore closed: " + e.detail; }
    std::string operator()(const SourceRead& e) const { return e.error.message(); }
    std::string operator()(const HttpStatus& e) const { return "upload rejected with HTTP " + std::to_string(e.status); }
    std::string operator()(const RetriesExhausted& e) const {
      return "upload failed after " + std::to_string(e.attempts) + " attempts: " + e.last_message;
    }
  };
  return std::visit(Visitor{}, value);
}

// A source read error leaves first because its IoError is passed on whole. The rest start as
// UploadRefused, which is what a refused URL, an MD5 mismatch and a final HTTP status keep. A new
// error kind would also get that code unless it is given a line here.
errors::CommandError to_command_error(UploadError error) {
  if (auto* read = std::get_if<UploadError::SourceRead>(&error.value))
    return errors::to_command_error(errors::ImagingError(std::move(read->error)));
  CommandErrorCode code = CommandErrorCode::UploadRefused;
  if (std::holds_alternative<UploadError::Cancelled>(error.value)) code = CommandErrorCode::Cancelled;
  if (std::holds_alternative<UploadError::SemaphoreClosed>(error.value)) code = CommandErrorCode::Internal;
  if (std::holds_alternative<UploadError::RetriesExhausted>(error.value)) code = CommandErrorCode::NetworkUnavailable;
  return CommandError(code, error.message());
}

// The allowance grows with the body: 10 MiB is 10,485,760 bytes, shifted by 17 gives 80, so the
// limit is 110 seconds. A body under 128 KiB gets the base 30 seconds.
std::chrono::seconds upload_request_timeout(std::uint64_t size_bytes) {
  return k_base_timeout + std::chrono::seconds(static_cast<std::chrono::seconds::rep>(size_bytes >> k_bytes_per_second_shift));
}

// Decides what is worth repeating: 503 and 429 are transient, while 403 or an unfollowed 301 is
// final and ends the upload at once.
AttemptOutcome classify_status(int status) {
  if (status >= 200 && status <= 299) return AttemptOutcome::success();
  if ((status >= 500 && status <= 599) || status == 429)
    return AttemptOutcome::transient("HTTP " + error_redaction::status_text(status));
  return AttemptOutcome::final_status(static_cast<std::uint16_t>(status));
}

// `client` and `request` are held by reference across the suspension, so the caller must keep both
// alive until the task ends.
runtime::Task<AttemptOutcome> put_attempt(const http_client::Client& client, const http_client::Request& request) {
  auto send = [&] {
    auto response = client.send(request);
    if (!response) return AttemptOutcome::transient(error_redaction::sanitize_request_err(response.error()));
    return classify_status(response.value().status);
  };
  // Two layers can fail: the request itself, already turned into an outcome by `send`, and the
  // blocking call around it. Both end up transient and so can be retried.
  auto outcome = co_await runtime::continue_blocking(send);
  if (!outcome) co_return AttemptOutcome::transient("request error: " + outcome.error().message);
  co_return std::move(outcome).value();
}

// `label` and `attempt` are taken by value so that the coroutine owns them across its suspensions;
// `settings` is a reference and must outlive the task.
runtime::Task<base::Result<void, UploadError>> retry_with_backoff(const UploadSettings& settings, std::string label,
                                                                  Attempt attempt) {
  // A setting of 0 still makes one attempt.
  const std::uint32_t max_attempts = std::max<std::uint32_t>(settings.max_attempts, 1);
  for (std::uint32_t n = 1;; ++n) {
    // Checked before each attempt, so a cancel raised during a request or a delay takes effect
    // once that has ended. A request that succeeds meanwhile still counts as a success.
    if (settings.cancel && settings.cancel->load()) co_return base::fail(UploadError{UploadError::Cancelled{}});
    AttemptOutcome outcome = co_await attempt(n);
    switch (outcome.kind) {
      case AttemptOutcome::Kind::Success:
        co_return base::Result<void, UploadError>();
      case AttemptOutcome::Kind::Final:
        co_return base::fail(UploadError{UploadError::HttpStatus{outcome.status}});
      case AttemptOutcome::Kind::Transient:
        break;
    }
    // Tested before the delay, so the last failure is returned without a pointless sleep. With a
    // maximum of 3 there are two delays, and the third failure reports 3 attempts.
    if (n >= max_attempts)
      co_return base::fail(UploadError{UploadError::RetriesExhausted{n, std::move(outcome.message)}});
    // Doubles after each failure: a base of 500 ms gives 500, 1000, then 2000 ms.
    const auto delay = settings.base_delay * (std::int64_t{1} << (n - 1));
    LF_WARN(k_s3_upload_target, "upload attempt " + std::to_string(n) + "/" + std::to_string(max_attempts) +
                                    " failed for " + label + " (" + outcome.message + "); retrying in " +
                                    std::to_string(delay.count()) + "ms");
    co_await runtime::sleep_for(delay);
  }
}

runtime::Task<base::Result<void, UploadError>> put_with_retry(const UploadSettings& settings,
                                                              const http_client::Request& request, std::string label) {
  const http_client::Client& client = *settings.client;
  // Each attempt sends the same request object, so its body must stay unchanged until the retries
  // are over.
  Attempt attempt = [&client, &request](std::uint32_t) { return put_attempt(client, request); };
  co_return co_await retry_with_backoff(settings, std::move(label), std::move(attempt));
}

base::Result<CheckedBody, UploadError> read_checked_body(const std::filesystem::path& source,
                                                        std::string_view expected_md5) {
  // The limit is handed to the read, so the size is bounded there rather than after loading the
  // file.
  auto bytes = base::read_file_text(source, k_max_source_bytes);
  if (!bytes) return base::fail(UploadError{UploadError::SourceRead{std::move(bytes).error()}});
  // Checked in the buffer every attempt sends; the SHA-256 recorded is taken
  // of the same buffer while it is sent.
  const bool same = hashing::md5_base64(as_bytes(bytes.value())) == expected_md5;
  if (!same) return base::fail(UploadError{UploadError::ContentMd5Mismatch{}});
  return CheckedBody{std::move(bytes).value()};
}

// The URL and the cancel flag are checked before a permit is sought, so a refused upload neither
// waits nor reads. With `ahead` given, `source` serves only for the label and `expected_md5` only
// for the header, so both must be the values the read-ahead was started with.
runtime::Task<base::Result<PreparedUpload, UploadError>> prepare_upload(const UploadSettings& settings,
                                                                        std::string presigned_url,
                                                                        std::filesystem::path source,
                                                                        std::string expected_md5,
                                                                        std::unique_ptr<ReadAhead> ahead) {
  if (auto allowed = commands::ipc_path::validate_presigned_put_url(presigned_url, settings.allow_loopback); !allowed)
    co_return base::fail(UploadError{UploadError::Refused{std::move(allowed).error()}});
  if (settings.cancel && settings.cancel->load()) co_return base::fail(UploadError{UploadError::Cancelled{}});

  std::optional<runtime::Semaphore::Permit> permit;
  // A placeholder: each path below either replaces it or returns.
  base::Result<CheckedBody, UploadError> body = base::fail(UploadError{UploadError::Cancelled{}});
  if (ahead) {
    // Read ahead under a permit of its own, which this upload now holds.
    permit = ahead->take_permit();
    // A finished read is picked up directly. Otherwise take may read the file or wait for the
    // pool, so it runs as blocking work instead of holding up the coroutine's thread.
    if (auto ready = ahead->try_take()) {
      body = std::move(*ready);
    } else {
      auto take = [&] { return ahead->take(); };
      auto taken = co_await runtime::continue_blocking(take);
      if (!taken)
        co_return base::fail(UploadError{UploadError::SourceRead{base::IoError::other("background task failed")}});
      body = std::move(taken).value();
    }
  } else {
    // Held through the read, the check, every attempt and every delay.
    permit = co_await settings.permits->acquire();
    if (!permit) co_return base::fail(UploadError{UploadError::SemaphoreClosed{"semaphore closed"}});
    auto read = [&] { return read_checked_body(source, expected_md5); };
    auto read_done = co_await runtime::continue_blocking(read);
    if (!read_done)
      co_return base::fail(UploadError{UploadError::SourceRead{base::IoError::other("background task failed")}});
    body = std::move(read_done).value();
  }
  if (!body) co_return base::fail(std::move(body).error());

  PreparedUpload prepared{std::move(permit), {}, upload_label(source)};
  prepared.request.method = "PUT";
  prepared.request.url = std::move(presigned_url);
  prepared.request.headers.emplace_back("Content-MD5", std::move(expected_md5));
  // The size has to be taken before the next line moves the bytes away.
  prepared.request.time_limit = upload_request_timeout(body.value().bytes.size());
  prepared.request.body = std::move(body).value().bytes;
  // The answer's body is of no use: drained, never kept.
  prepared.request.sink = [](const http_client::Response&, std::string_view) { return true; };
  co_return prepared;
}

// Takes `upload` by value so that the coroutine owns the body and the permit until the sending is
// over.
runtime::Task<base::Result<std::string, UploadError>> send_prepared(const UploadSettings& settings,
                                                                    PreparedUpload upload) {
  // Declared after `upload` (a parameter), so gone before the body it reads.
  BackgroundSha256 body_sha256(as_bytes(upload.request.body));
  auto sent = co_await put_with_retry(settings, upload.request, std::move(upload.label));
  if (!sent) co_return base::fail(std::move(sent).error());
  // Reached only after a successful PUT, so a failed upload never yields a hash.
  co_return body_sha256.get();
}

// The whole upload in one call, without read-ahead: the null pointer makes prepare_upload wait for
// a permit and read the source itself.
runtime::Task<base::Result<std::string, UploadError>> put_presigned_file(const UploadSettings& settings,
                                                                         std::string presigned_url,
                                                                         std::filesystem::path source,
                                                                         std::string expected_md5) {
  auto prepared = co_await prepare_upload(settings, std::move(presigned_url), std::move(source),
                                          std::move(expected_md5), nullptr);
  if (!prepared) co_return base::fail(std::move(prepared).error());
  co_return co_await send_prepared(settings, std::move(prepared).value());
}

}  // namespace imaging::publish::s3_upload
