#pragma once
// Object storage with presigned PUT URLs and the service's gallery-upload
// calls, played on 127.0.0.1 for tests, harness runs and benchmarks. It
// checks what it receives as the real pair would and keeps only the state
// the uploading client and the interface rely on:
//
//   POST /api/galleries/{galleryId}/photos/presign
//        {"files": 1 to 200 x {"filename", "contentType", "sizeBytes",
//        "contentMd5", "studentId"?, "manualStudentOverride"?}}
//        -> {"data": [upload slot, in the order of "files"]}; a new cloud
//        photo per file. A file breaking the service's rules is refused with
//        400 and the error envelope {"error": {"code": "VALIDATION_ERROR",
//        "message", "issues": [{"path": ["files", i, key], "code",
//        "message"}]}}.
//   POST /api/galleries/{galleryId}/photos/replace-presign
//        {"files": 1 to 200 x {"photoId" (cloud id), "contentType"
//        "image/jpeg", "sizeBytes", "contentMd5"}}
//        -> {"data": {"slots": [...]}}: a slot per cloud photo of that
//        gallery, signed for the new Content-MD5; unknown ids get none.
//   POST /api/galleries/{galleryId}/photos/complete {"photoIds": [...]}
//        -> {"data": the gallery, "meta": {"confirmed": [ids], "skipped":
//        [{"id", "reason"}]}}: an id is confirmed when its object is stored
//        with the Content-MD5 it was last presigned for; otherwise skipped
//        as "already_uploaded" (confirmed before), "not_found" (no such
//        photo in the gallery, or no object yet) or "unknown" (the stored
//        object is not the presigned one).
//   PUT  /{bucket}/{key}?X-Lf-Credential=..&X-Lf-Expires=..
//        &X-Lf-Security-Token=..&X-Lf-Signature=..
//        403 for a missing or bad signature (an HMAC under a per-instance
//        random key over method, path, Content-MD5 header and expiry, so a
//        Content-MD5 other than the signed one fails it too), an expired URL
//        or a foreign token; 400 BadDigest when the body's MD5 is not the
//        header's; else the object is stored and 200 answers with its ETag.
//
// An upload slot is {"photoId", "s3Key", "presignedUrl", "contentMd5",
// "expiresAt"}. Faults can be scripted per object key; every request is
// logged. Connections are kept alive and served by a pool large enough that
// the stand-in is never what limits a client.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lf_object_store {

struct Options {
  /// Connections served at once, idle keep-alive ones included.
  std::size_t threads = 32;
  /// False keeps only each object's size and MD5: for volumes that need not
  /// stay in memory.
  bool keep_bodies = true;
  /// When set, each stored object is also written to <folder>/<key>.
  std::filesystem::path folder;
  /// Lifetime of the URLs that the presign calls hand out.
  std::chrono::seconds url_lifetime{900};
};

/// A scripted misbehaviour of the PUTs to one key. The request's body is
/// always read (and logged) first.
struct Fault {
  enum class Kind { Status, Stall, Drop };
  static constexpr int k_always = -1;

  Kind kind = Kind::Status;
  /// Status: the answer, with an S3-style XML error body.
  int status = 503;
  /// Status 3xx: the Location header.
  std::string location;
  /// Stall: the wait before the request is answered as it would be without
  /// the fault (a stopping stand-in cuts it short).
  std::chrono::milliseconds stall{0};
  /// Number of requests it applies to, or `k_always`.
  int times = 1;

  static Fault answer(int status, int times = 1);
  static Fault redirect(std::string location, int status = 307, int times = 1);
  static Fault stall_for(std::chrono::milliseconds wait, int times = 1);
  /// The connection is closed without an answer.
  static Fault drop(int times = 1);
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::string query;  // as sent, without "?"
  std::vector<std::pair<std::string, std::string>> headers;
  std::uint64_t body_size = 0;
  std::string body_md5;  // Base64
  std::string body;      // kept for the service calls, not for PUTs
  int status = 0;        // the answer; 0 when the connection was dropped
  /// The value of header `name` (case-insensitive), or "".
  std::string header(const std::string& name) const;
};

struct StoredObject {
  std::string key;
  std::string content_md5;  // Base64 MD5 of the stored bytes
  std::uint64_t size = 0;
  std::string bytes;  // empty unless `Options::keep_bodies`
  int puts = 0;       // successful PUTs of this key
};

/// A photo the presign calls created.
struct CloudPhoto {
  std::string id;
  std::string gallery_id;
  std::string key;
  std::string filename;
  std::string content_type;
  std::uint64_t size_bytes = 0;
  std::string content_md5;  // the one it was last presigned for
  std::optional<std::string> student_id;
  bool manual_student_override = false;
  bool confirmed = false;
};

class ObjectStore {
 public:
  static constexpr const char* k_bucket = "lf-standin-gallery";

  explicit ObjectStore(Options options = {});
  ~ObjectStore();
  ObjectStore(const ObjectStore&) = delete;
  ObjectStore& operator=(const ObjectStore&) = delete;

  /// Binds `port` (0: one the system picks) on `host` and serves on a
  /// thread; returns once accepting.
  void start(const std::string& host = "127.0.0.1", std::uint16_t port = 0);
  /// Stops serving; the destructor does it too. Stalled requests end early.
  void stop();

  std::uint16_t port() const { return port_; }
  /// "http://<host>:<port>": the base of the service calls and the URLs.
  std::string base_url() const;

  /// A presigned PUT URL for `key`, as a presign answer carries, living
  /// `lifetime` (the configured one when absent; zero or less: already
  /// expired).
  std::string presign_put(const std::string& key, const std::string& content_md5,
                          std::optional<std::chrono::seconds> lifetime = std::nullopt) const;
  /// The random token that every URL's query carries: it must show up in no
  /// log, event, reply or error of a client.
  const std::string& url_secret() const;

  /// Queues `fault` for PUTs to `key` ("*": any key whose own queue is
  /// empty); queued faults apply in order, each for its number of requests.
  void script(const std::string& key, Fault fault);
  void clear_script();

  std::vector<LoggedRequest> requests() const;
  /// The logged requests with this method.
  std::vector<LoggedRequest> requests(const std::string& method) const;
  /// Empties the log and the in-flight peak.
  void clear_requests();
  /// The most PUTs that were between their headers and their answer at once.
  int peak_puts_in_flight() const;

  std::optional<StoredObject> object(const std::string& key) const;
  /// Every stored object, by key; `bytes` left empty.
  std::vector<StoredObject> objects() const;
  void clear_objects();

  std::optional<CloudPhoto> photo(const std::string& cloud_id) const;
  std::vector<CloudPhoto> photos() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace lf_object_store
