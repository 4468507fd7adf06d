/*
 * Finds a newer release and installs it. check_for_update walks the endpoints, fetches and parses
 * a feed, and yields a Candidate when its version is higher than the running one.
 * download_and_install takes that Candidate, streams the archive to a staging folder while hashing
 * it, and then verifies, unpacks and swaps. Request sinks do the work on each chunk and leave
 * their reason for stopping in captured variables, which are read after send returns.
 */
#include "platform/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.hpp"
#include "error_redaction/network.hpp"
#include "http_client/http_client.hpp"
#include "platform/updater/feed.hpp"
#include "platform/updater/minisign.hpp"
#include "platform/updater/os_error.hpp"
#include "platform/updater/swap_install.hpp"
#include "platform/updater/version.hpp"
#include "platform/updater/zip_unpack.hpp"

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

std::string transport_text(const http_client::HttpError& error) {
  if (error.kind == http_client::ErrorKind::Status && error.status)
    return "download request failed with status " + std::to_string(*error.status);
  const char* what = error.kind == http_client::ErrorKind::Timeout ? "operation timed out"
                     : error.kind == http_client::ErrorKind::Connect ? "connection failed"
                                                                     : "transfer failed";
  return std::string("error sending request: ") + what + " (" + error_redaction::sanitize_request_err(error) + ")";
}

base::Result<std::string, std::string> fetch_feed(const std::string& url, const http_client::Client& client) {
  http_client::Request request;
  request.url = url;
  request.headers = {{"Accept", "application/json"}};
  std::string body;
  bool too_large = false;
  std::optional<int> failed_status;
  // The sink notes why it stopped before returning false. Those notes are read ahead of the
  // response, so the precise reason wins over a general transfer error.
  request.sink = [&](const http_client::Response& head, std::string_view chunk) {
    if (head.status >= 400) {
      failed_status = head.status;
      return false;
    }
    // Tested before the append, so body never grows past the limit.
    if (body.size() + chunk.size() > k_max_feed_bytes) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  auto response = client.send(request);
  if (failed_status) return base::fail("download request failed with status " + std::to_string(*failed_status));
  if (too_large) return base::fail(std::string("error decoding response: the feed is larger than 64 KiB"));
  if (!response) return base::fail(transport_text(response.error()));
  // An error status with an empty body may never reach the sink, so the status is tested here as
  // well.
  if (auto status = response->error_for_status(); !status) return base::fail(transport_text(status.error()));
  return body;
}

// Removes the staging folder on every return from download_and_install. After a successful swap
// the unpacked folder has already been renamed away, so what remains to delete is the archive.
class Staging {
 public:
  explicit Staging(fs::path dir) : dir_(std::move(dir)) {}
  ~Staging() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

base::Result<void, std::string> download_to(const fs::path& file, const Candidate& candidate,
                                            const http_client::Client& client, StreamVerifier& verifier,
                                            const ProgressSink& sink) {
  // O_EXCL makes the open fail if the file already exists, so the archive starts empty.
  base::UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!out) return base::fail("cannot store the update: " + os_error_text(errno));
  bool started = false;
  std::optional<int> failed_status;
  std::optional<std::string> failure;
  std::uint64_t received = 0;
  http_client::Request request;
  request.url = candidate.url;
  request.sink = [&](const http_client::Response& head, std::string_view chunk) {
    if (head.status >= 400) {
      failed_status = head.status;
      return false;
    }
    if (!started) {
      started = true;
      std::optional<std::uint64_t> length;
      if (const auto text = head.header("Content-Length")) {
        // An unreadable Content-Length is treated as unknown: length stays empty and the running
        // total below still enforces the limit.
        try {
          length = std::stoull(std::string(*text));
        } catch (...) {
        }
      }
      if (length && *length > k_max_archive_bytes) {
        failure = "the update is larger than " + std::to_string(k_max_archive_bytes) + " bytes";
        return false;
      }
      if (sink.started) sink.started(length);
    }
    received += chunk.size();
    // Counts the bytes that really arrive, since the header may be absent or wrong.
    if (received > k_max_archive_bytes) {
      failure = "the update is larger than " + std::to_string(k_max_archive_bytes) + " bytes";
      return false;
    }
    // write may accept fewer bytes than asked, so the loop continues from done; EINTR repeats the
    // same piece.
    for (std::size_t done = 0; done < chunk.size();) {
      const ssize_t n = ::write(out.get(), chunk.data() + done, chunk.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        failure = "cannot store the update: " + os_error_text(errno);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Hashed only once the whole chunk is written, so the digest follows the archive's bytes in
    // order.
    verifier.update(chunk);
    if (sink.progress) sink.progress(chunk.size());
    return true;
  };
  auto response = client.send(request);
  if (failed_status) return base::fail("download request failed with status " + std::to_string(*failed_status));
  if (failure) return base::fail(*failure);
  if (!response) return base::fail(transport_text(response.error()));
  if (auto status = response->error_for_status(); !status) return base::fail(transport_text(status.error()));
  // An empty body delivers no chunk, so started is reported here with length 0 and still comes
  // before finished.
  if (!started && sink.started) sink.started(std::optional<std::uint64_t>(0));
  if (sink.finished) sink.finished();
  return {};
}

}  // namespace

base::Result<std::optional<Candidate>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                     const http_client::Client& client) {
  const auto current = parse_version(settings.current_version);
  if (!current) return base::fail("the running version is not a semantic version: " + settings.current_version);
  if (settings.endpoints.empty()) return base::fail(std::string("no update endpoint is configured"));
  std::string last_error;
  // Only a failed fetch or a bad feed moves on to the next endpoint. The first valid feed decides,
  // even when it offers nothing newer.
  for (const auto& endpoint : settings.endpoints) {
    auto body = fetch_feed(endpoint, client);
    if (!body) {
      last_error = body.error();
      continue;
    }
    auto entry = parse_feed(body.value());
    if (!entry) {
      last_error = "error decoding response: " + entry.error();
      continue;
    }
    // parse_feed has already required a semantic version, so this holds a value.
    const auto offered = parse_version(entry->version);
    // An equal or older version means no update: 0.14.0 offered to a running 0.14.0 returns none.
    if (compare(*offered, *current) <= 0) return std::optional<Candidate>();
    Candidate candidate;
    candidate.version = entry->version;
    candidate.current_version = settings.current_version;
    candidate.notes = entry->notes;
    candidate.date = entry->pub_date;
    candidate.url = entry->url;
    candidate.signature = entry->signature;
    return std::optional<Candidate>(std::move(candidate));
  }
  // Reached when every endpoint failed; the text is that of the last one tried.
  return base::fail(last_error);
}

base::Result<void, std::string> download_and_install(const Candidate& candidate, const UpdaterSettings& settings,
                                                     const http_client::Client& client, const ProgressSink& sink) {
  // Key, signature and location are checked before anything is downloaded, so a bad setting or a
  // read-only folder fails without a transfer.
  auto key = parse_public_key_base64(settings.pubkey);
  if (!key) return base::fail(key.error());
  auto signature = parse_signature_base64(candidate.signature);
  if (!signature) return base::fail(signature.error());
  if (auto location = check_install_location(settings.program_dir); !location) return location;
  auto staging_dir = make_staging_dir(settings.program_dir);
  if (!staging_dir) return base::fail(staging_dir.error());
  const Staging staging(staging_dir.value());

  StreamVerifier verifier(key.value(), std::move(signature).value());
  const fs::path archive = staging.dir() / "update.zip";
  if (auto downloaded = download_to(archive, candidate, client, verifier, sink); !downloaded) return downloaded;
  // Must come before unpacking: no archive content is extracted until the signature has matched.
  if (auto verified = verifier.finish(); !verified) return verified;

  const fs::path unpacked = staging.dir() / "app";
  if (::mkdir(unpacked.c_str(), 0755) != 0) return base::fail("cannot unpack the update: " + os_error_text(errno));
  if (auto done = unpack_zip(archive, unpacked); !done) return done;
  // The new folder takes the old one's permissions, so a shared install stays shared.
  std::error_code ec;
  const auto perms = fs::status(settings.program_dir, ec).permissions();
  // Copying the permissions is best effort; an error in ec does not stop the install.
  if (!ec) fs::permissions(unpacked, perms, ec);
  return swap_into_place(unpacked, settings.program_dir);
}

}  // namespace platform::updater
