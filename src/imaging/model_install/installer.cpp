/*
 * Downloads a model, verifies it and puts it in place. The outer coroutine takes the model's lock
 * and runs the blocking steps on another thread; these stream the response through `Download` into
 * the partial file, hash that file, rename it and write the sidecar. Errors travel back as results
 * to the coroutine, which alone removes the partial file and sends the failed event. The permit is
 * held throughout, so two installs never share a partial file.
 */
#include "imaging/model_install/installer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "error_redaction/home.hpp"
#include "error_redaction/network.hpp"
#include "hashing/file_hash.hpp"
#include "http_client/http_client.hpp"
#include "imaging/model_install/install_locks.hpp"
#include "imaging/model_install/verify.hpp"
#include "logging/log.hpp"
#include "runtime/blocking.hpp"

namespace imaging::model_install {
namespace {

constexpr std::string_view k_target = "imaging::model_install";

errors::ImagingError cloud_fetch(std::string detail) {
  return errors::ImagingError(errors::ImagingError::CloudFetch{std::move(detail)});
}

errors::ImagingError file_io(int err) { return errors::ImagingError(base::IoError::from_errno(err)); }

void send(ModelDownloadSink& sink, const ModelPin& pin, ModelDownloadPhase phase) {
  sink.emit_event({pin.id, pin.local_filename, std::move(phase)});
}

// The whole value must be one number that fits 64 bits. A missing header, "12, 12" or an overflow
// gives none, and the caller then falls back to the pinned size.
std::optional<std::uint64_t> content_length(const http_client::Response& head) {
  const auto value = head.header("Content-Length");
  if (!value) return std::nullopt;
  std::uint64_t length = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), length);
  if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
  return length;
}

// `write` may take only part of the bytes, so the loop drops what was taken and goes on. A call
// interrupted by a signal is repeated.
base::Result<void, errors::ImagingError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(file_io(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

base::Result<void, errors::ImagingError> write_sidecar(const std::filesystem::path& model, std::string_view digest) {
  base::UniqueFd fd(::open(sidecar_path_for(model).c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666));
  if (!fd) return base::fail(file_io(errno));
  if (auto written = write_all(fd.get(), digest); !written) return written;
  // Released first so that the descriptor is closed once, here, where a late write error can still
  // be reported; the destructor would drop it.
  const int raw = fd.release();
  if (::close(raw) != 0) return base::fail(file_io(errno));
  return {};
}

// The streamed download of one install: the checks on the response head,
// the partial file and the running total.
class Download {
 public:
  // Keeps references to `sink` and `pin`, so both must outlive the download.
  Download(ModelDownloadSink& sink, const ModelPin& pin, std::filesystem::path partial, std::string url)
      : sink_(sink), pin_(pin), partial_(std::move(partial)), url_(std::move(url)) {}

  // Called with the head before the first chunk, or after the transfer when
  // no chunk came. False (and `failure`) refuses the response.
  bool start(const http_client::Response& head) {
    started_ = true;
    // An error page must not be taken for model data.
    if (head.status >= 400 && head.status <= 599) {
      failure_ = cloud_fetch(error_redaction::sanitize_request_err(http_client::HttpError::status_error(url_, head.status)));
      return false;
    }
    const auto length = content_length(head);
    // A declared size above the pin is refused before any file is created; an equal one is
    // accepted.
    if (length && *length > pin_.pinned_size) {
      failure_ = cloud_fetch("model " + pin_.id + " is larger than its pinned size");
      return false;
    }
    // Serves only as the total in progress events. The limit is enforced on the bytes that really
    // arrive, as the header may be absent or wrong.
    bytes_total_ = length.value_or(pin_.pinned_size);
    // Truncation discards what an earlier attempt left: a download starts over and is never
    // resumed.
    file_ = base::UniqueFd(::open(partial_.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666));
    if (!file_) {
      failure_ = file_io(errno);
      return false;
    }
    return true;
  }

  // Once a failure is recorded every later chunk is refused, so the first reason is the one kept.
  bool chunk(const http_client::Response& head, std::string_view bytes) {
    if (!started_ && !start(head)) return false;
    if (failure_) return false;
    if (bytes.empty()) return true;
    if (auto written = write_all(file_.get(), bytes); !written) {
      failure_ = std::move(written).error();
      return false;
    }
    const auto max = std::numeric_limits<std::uint64_t>::max();
    // The sum stops at the largest value instead of wrapping round to a small one that would pass
    // the limit below. With a pin of 46,164, a total of 46,000 and a chunk of 200 give 46,200,
    // which is refused.
    total_ = bytes.size() > max - total_ ? max : total_ + bytes.size();
    if (total_ > pin_.pinned_size) {
      failure_ = cloud_fetch("model " + pin_.id + " exceeded its pinned size");
      return false;
    }
    send(sink_, pin_, Downloading{total_, bytes_total_});
    return true;
  }

  // The order matters. A refusal made here comes first, since a transfer cut short by it may also
  // report an error that would hide the reason; then the transfer's own error. A response without
  // a body has not been through `start` yet, so its head is checked now and an empty file is
  // created for the digest check.
  base::Result<void, errors::ImagingError> finish(const base::Result<http_client::Response, http_client::HttpError>& sent) {
    if (failure_) return base::fail(*failure_);
    if (!sent) return base::fail(cloud_fetch(error_redaction::sanitize_request_err(sent.error())));
    if (!started_ && !start(sent.value())) return base::fail(*failure_);
    const int raw = file_.release();
    if (::close(raw) != 0) return base::fail(file_io(errno));
    return {};
  }

 private:
  ModelDownloadSink& sink_;
  const ModelPin& pin_;
  std::filesystem::path partial_;
  std::string url_;
  bool started_ = false;
  // Holds no descriptor until `start` has accepted the head.
  base::UniqueFd file_{-1};
  std::uint64_t total_ = 0;
  std::uint64_t bytes_total_ = 0;
  std::optional<errors::ImagingError> failure_;
};

}  // namespace

// Must run with the model's lock held: it writes to a partial path shared by all installs of that
// file.
base::Result<void, errors::ImagingError> install_model_inner(ModelDownloadSink& sink,
                                                             const http_client::Client& client,
                                                             const std::filesystem::path& models_dir,
                                                             const ModelPin& pin, const std::string& download_url) {
  const auto final_path = models_dir / pin.local_filename;
  const auto partial_path = models_dir / (pin.local_filename + ".partial");
  std::error_code ec;
  // Looked up under the lock, so an install that waited for another finds its result and does not
  // download again.
  if (std::filesystem::exists(final_path, ec) && model_matches_expected_hash(final_path, pin.expected_sha256)) {
    LF_INFO(k_target, "model " + pin.id + " already installed and verified (concurrent install won the race)");
    // A file put there by other means has no sidecar yet; without one the
    // next cull would delete the model this call reports ready.
    if (auto written = write_sidecar(final_path, pin.expected_sha256); !written) return written;
    send(sink, pin, Ready{});
    return {};
  }

  Download download(sink, pin, partial_path, download_url);
  http_client::Request request;
  request.method = "GET";
  request.url = download_url;
  request.sink = [&download](const http_client::Response& head, std::string_view chunk) {
    return download.chunk(head, chunk);
  };
  const auto sent = client.send(request);
  if (auto finished = download.finish(sent); !finished) return finished;

  send(sink, pin, Verifying{});
  // Hashes the file as read back from disk, so what was written is verified and not just what was
  // received.
  const auto digest = hashing::sha256_file(partial_path);
  if (!digest) return base::fail(errors::ImagingError(digest.error()));
  if (!digests_equal(digest.value(), pin.expected_sha256))
    return base::fail(cloud_fetch("sha256 mismatch for " + pin.id + ": expected " + pin.expected_sha256 + ", got " +
                                  digest.value()));
  // Both names are in one folder, so the rename replaces the old file in a single step, and only
  // verified bytes get the final name.
  if (::rename(partial_path.c_str(), final_path.c_str()) != 0) return base::fail(file_io(errno));
  // The sidecar follows the rename, so it never vouches for a file not yet in place. If the run
  // ends between the two, the next install finds the matching model and writes the sidecar then.
  if (auto written = write_sidecar(final_path, digest.value()); !written) return written;
  send(sink, pin, Ready{});
  LF_INFO(k_target, "model install complete: id=" + pin.id + " -> " + error_redaction::redact_user_path(final_path));
  return {};
}

runtime::Task<base::Result<void, errors::ImagingError>> install_model_into(ModelDownloadSink& sink,
                                                                          const http_client::Client& client,
                                                                          std::filesystem::path models_dir,
                                                                          ModelPin pin, std::string download_url) {
  // Returns before the lock and without a failed event, as no path may be built from such a name.
  if (auto valid = validate_local_filename(pin.local_filename); !valid) co_return valid;
  const auto final_path = models_dir / pin.local_filename;
  const auto partial_path = models_dir / (pin.local_filename + ".partial");
  LF_INFO(k_target, "starting model install: id=" + pin.id + " bytes=" + std::to_string(pin.pinned_size) + " -> " +
                        error_redaction::redact_user_path(final_path));
  const auto lock = install_lock_for(pin.local_filename);
  // The permit lives until the coroutine returns, past the clean-up below. Freed sooner, a waiting
  // install could start its partial file and have it deleted by this one.
  auto permit = co_await lock->acquire();
  if (!permit) co_return base::fail(file_io(ECANCELED));  // the lock is never closed
  // The lambda refers to this frame's copies, which stay alive while the coroutine is suspended.
  auto outcome = co_await runtime::spawn_blocking(
      [&] { return install_model_inner(sink, client, models_dir, pin, download_url); });
  base::Result<void, errors::ImagingError> result =
      outcome ? std::move(outcome).value()
              : base::Result<void, errors::ImagingError>(base::fail(errors::ImagingError(
                    base::IoError::other("background task failed"))));
  if (!result) {
    std::error_code ignored;
    // The failure may have come before the partial file was created, or after it was renamed, so
    // an error in removing it is ignored.
    std::filesystem::remove(partial_path, ignored);
    const std::string reason = result.error().message();
    send(sink, pin, Failed{reason});
    LF_ERROR(k_target, "model install failed: id=" + pin.id + ": " + reason);
  }
  co_return result;
}

}  // namespace imaging::model_install
