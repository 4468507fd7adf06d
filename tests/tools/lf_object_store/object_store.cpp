/*
 * Runs an HTTP server that stores objects from signed PUTs and routes the gallery calls to their
 * handlers. A PUT is read and hashed, may meet a scripted fault, and is then checked for expiry
 * text, credentials, signature, expiry and digest before it is stored. Worker threads and the
 * test-facing methods share the Impl, whose mutex guards the objects, photos, faults, log and
 * counters. start binds the port and sets the base URL that signed URLs begin with, so it comes
 * before presigning; stop ends waits and connections and then joins the thread.
 */
#include "tools/lf_object_store/object_store.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>

#include "tools/lf_object_store/digests.hpp"
#include "tools/lf_object_store/file_rules.hpp"
#include "tools/lf_object_store/store_state.hpp"

namespace lf_object_store {
namespace {

// The largest body a PUT may carry: the service's own limit on a photo, so a
// runaway client cannot make the stand-in buffer without end.
constexpr std::size_t k_max_put_body = k_max_upload_bytes;
constexpr const char* k_credential = "lf-standin-gallery-upload";

std::string lower(std::string text) {
  // The parameter is unsigned char because tolower is undefined for the negative values a plain
  // char may hold.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::int64_t unix_now() {
  // The system clock is used because expiries are sent as seconds since the Unix epoch and
  // compared with this value later.
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

namespace {

std::string hex_of(const std::string& bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  // Taken as unsigned char so that bytes from 0x80 up give an index of 8 to 15 after the shift,
  // not a negative one.
  for (const unsigned char c : bytes) {
    out += k_digits[c >> 4];
    out += k_digits[c & 0x0f];
  }
  return out;
}

// Keys name files when a folder is configured: plain segments only.
bool is_safe_key(const std::string& key) {
  if (key.empty() || key.size() > 1024) return false;
  std::size_t start = 0;
  // The bound is inclusive so that a trailing slash is caught: for "a/" the second round starts at
  // 2, the size, finds an empty segment and refuses the key.
  while (start <= key.size()) {
    const std::size_t end = std::min(key.find('/', start), key.size());
    const std::string segment = key.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (const unsigned char c : segment)
      if (!std::isalnum(c) && c != '.' && c != '-' && c != '_') return false;
    start = end + 1;
  }
  return true;
}

void s3_error(httplib::Response& response, int status, const std::string& code, const std::string& message) {
  response.status = status;
  response.set_content("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                           message + "</Message></Error>",
                       "application/xml");
}

// Shuts down the accepted connections whose local end is `local_port` (only
// the one whose peer is at `remote_port`, when given). The server library
// does not hand its sockets out, so they are found among the process's
// descriptors by their two ends; they are only shut down here, and the
// library closes them as for any broken peer. `reset` makes the close a
// reset rather than an orderly end.
void shut_down_connections(std::uint16_t local_port, std::optional<int> remote_port, bool reset) {
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that this directory scan
    // itself has open.
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    struct stat info {};
    if (::fstat(static_cast<int>(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    sockaddr_in local{};
    sockaddr_in peer{};
    socklen_t local_length = sizeof local;
    socklen_t peer_length = sizeof peer;
    // The listening socket has no peer, so getpeername fails and it is left alone.
    if (::getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &local_length) != 0 ||
        ::getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peer_length) != 0)
      continue;
    // Matching on the local port picks the server's end. A client in the same process has that
    // port as its peer, so its socket is not touched directly.
    if (local.sin_family != AF_INET || ntohs(local.sin_port) != local_port ||
        (remote_port && ntohs(peer.sin_port) != *remote_port))
      continue;
    if (reset) {
      // Lingering for zero seconds makes the later close send a reset and discard unsent data.
      const linger abort_on_close{1, 0};
      ::setsockopt(static_cast<int>(fd), SOL_SOCKET, SO_LINGER, &abort_on_close, sizeof abort_on_close);
    }
    ::shutdown(static_cast<int>(fd), SHUT_RDWR);
    // A given remote port names a single connection, so the search ends there; without one, the
    // scan goes on through all descriptors.
    if (remote_port) break;
  }
  ::closedir(fds);
}

// Closes the connection that carries the request from `remote_port` without
// an answer.
void drop_connection(std::uint16_t local_port, int remote_port) {
  shut_down_connections(local_port, remote_port, /*reset=*/true);
}

// Counts a PUT between its headers and its answer.
class InFlight {
 public:
  // The peak is updated under the same lock as the count, so two PUTs starting together are both
  // seen. The destructor locks the mutex too, so an InFlight must not end while its thread holds
  // it.
  InFlight(std::mutex& mutex, int& count, int& peak) : mutex_(mutex), count_(count) {
    const std::lock_guard lock(mutex_);
    peak = std::max(peak, ++count_);
  }
  ~InFlight() {
    const std::lock_guard lock(mutex_);
    --count_;
  }
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  std::mutex& mutex_;
  int& count_;
};

}  // namespace

// The four makers fill the members in order: kind, status, location, stall and times. An empty
// location means that no Location header is sent.
Fault Fault::answer(int status, int times) { return Fault{Kind::Status, status, "", {}, times}; }

Fault Fault::redirect(std::string location, int status, int times) {
  return Fault{Kind::Status, status, std::move(location), {}, times};
}

Fault Fault::stall_for(std::chrono::milliseconds wait, int times) { return Fault{Kind::Stall, 0, "", wait, times}; }

Fault Fault::drop(int times) { return Fault{Kind::Drop, 0, "", {}, times}; }

std::string LoggedRequest::header(const std::string& name) const {
  const std::string wanted = lower(name);
  // Names are compared without regard to case and the first match wins. An absent header and an
  // empty one both give "".
  for (const auto& [key, value] : headers)
    if (lower(key) == wanted) return value;
  return "";
}

LoggedRequest logged(const httplib::Request& request) {
  LoggedRequest entry;
  entry.method = request.method;
  entry.path = request.path;
  // The query is cut from the raw target, so it is logged as it was sent, without the "?". The
  // body members stay unset for the caller to fill.
  if (const auto mark = request.target.find('?'); mark != std::string::npos)
    entry.query = request.target.substr(mark + 1);
  for (const auto& [name, value] : request.headers) entry.headers.emplace_back(name, value);
  return entry;
}

ObjectStore::Impl::Impl(Options chosen)
    : options(std::move(chosen)), signing_key(random_hex(32)), url_secret("lfsecret" + random_hex(12)) {}

void ObjectStore::Impl::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex);
  // The wait releases the mutex, so other requests go on during a stall. stop sets the flag and
  // ends the wait early, so a long stall cannot hold up shutdown.
  stopping_cv.wait_for(lock, duration, [this] { return stopping; });
}

void ObjectStore::Impl::log(LoggedRequest entry) {
  // Takes the mutex itself, so callers must have released it.
  const std::lock_guard lock(mutex);
  requests.push_back(std::move(entry));
}

// Makes the full URL for a PUT of `key`. The MD5 is signed but not shown in the URL, so the client
// must send the same text as Content-MD5 or the signature will not match.
std::string ObjectStore::Impl::sign(const std::string& key, const std::string& content_md5,
                                    std::int64_t expires) const {
  // Plain segments need no percent-encoding, so the path signed here is the same text the server
  // sees in the request.
  if (!is_safe_key(key)) throw std::invalid_argument("object key must be plain path segments: " + key);
  const std::string path = std::string("/") + k_bucket + "/" + key;
  return base_url + path + "?X-Lf-Credential=" + std::string(k_credential) + "&X-Lf-Expires=" +
         std::to_string(expires) + "&X-Lf-Security-Token=" + url_secret +
         "&X-Lf-Signature=" + upload_signature(signing_key, "PUT", path, content_md5, expires);
}

// Handles one PUT from its first body byte to its log entry. The body is read before any answer,
// scripted ones included, so the log holds its size and MD5 for refused requests too.
void ObjectStore::Impl::put(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
  const InFlight in_flight(mutex, puts_in_flight, peak_puts_in_flight);
  LoggedRequest entry = logged(request);

  Md5 md5;
  std::string body;
  reader([&](const char* data, std::size_t size) {
    entry.body_size += size;
    // The size is counted before the test, so an oversized body leaves body_size above the limit,
    // which the check after the reader recognises. Returning false stops the reading.
    if (entry.body_size > k_max_put_body) return false;
    md5.add(std::string_view(data, size));
    // The hash and size are taken either way; without keep_bodies, memory use does not grow with
    // the body.
    if (options.keep_bodies) body.append(data, size);
    return true;
  });
  entry.body_md5 = md5.base64();
  // Moves the entry into the log, so it may be called once per request and the handler must return
  // right after it.
  const auto answer = [&](int status, const std::string& code, const std::string& message) {
    s3_error(response, status, code, message);
    entry.status = status;
    log(std::move(entry));
  };
  if (entry.body_size > k_max_put_body) return answer(413, "EntityTooLarge", "the body exceeds the limit");

  const std::string prefix = std::string("/") + k_bucket + "/";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (request.path.rfind(prefix, 0) != 0) return answer(404, "NoSuchBucket", "no such bucket");
  const std::string key = request.path.substr(prefix.size());

  std::optional<Fault> fault;
  {
    const std::lock_guard lock(mutex);
    auto script = faults.find(key);
    // A key's own faults come first. The "*" queue serves keys that have none, or whose queue has
    // run empty.
    if (script == faults.end() || script->second.empty()) script = faults.find("*");
    if (script != faults.end() && !script->second.empty()) {
      Fault& next = script->second.front();
      // Copied before the pop, which destroys the queued fault. With times at 2, the first PUT
      // lowers it to 1 and the second to 0, which removes it; k_always is never counted down.
      fault = next;
      if (next.times != Fault::k_always && --next.times <= 0) script->second.pop_front();
    }
  }
  if (fault && fault->kind == Fault::Kind::Drop) {
    // Logged before the drop: the client may ask again, and read the log,
    // as soon as its connection is gone.
    entry.status = 0;
    log(std::move(entry));
    drop_connection(request.local_port > 0 ? static_cast<std::uint16_t>(request.local_port) : 0,
                    request.remote_port);
    return;
  }
  if (fault && fault->kind == Fault::Kind::Status) {
    // Set only for faults made by redirect, which answer through the same Status kind as plain
    // scripted statuses.
    if (!fault->location.empty()) response.set_header("Location", fault->location);
    return answer(fault->status, fault->status == 429 ? "SlowDown" : "ScriptedFault", "scripted answer");
  }
  // A stall only delays: the request then passes through the normal checks. Expiry is tested
  // afterwards, so a URL can run out during the wait.
  if (fault && fault->kind == Fault::Kind::Stall) pause(fault->stall);

  const std::string expires_text = request.get_param_value("X-Lf-Expires");
  const std::string signature = request.get_param_value("X-Lf-Signature");
  const std::string content_md5 = request.get_header_value("Content-MD5");
  std::int64_t expires = 0;
  try {
    // stoll throws for empty or non-numeric text and for values out of range, and each of these
    // ends in the 403 below.
    expires = std::stoll(expires_text);
  } catch (const std::exception&) {
    return answer(403, "AccessDenied", "the URL carries no expiry");
  }
  if (!same_text(request.get_param_value("X-Lf-Security-Token"), url_secret) ||
      request.get_param_value("X-Lf-Credential") != k_credential)
    return answer(403, "InvalidAccessKeyId", "the URL's credential is not this store's");
  // The signature is computed again from the path, Content-MD5 and expiry that this request
  // carries. A changed path, digest or later expiry gives a different value and is refused.
  if (!same_text(signature, upload_signature(signing_key, "PUT", request.path, content_md5, expires)))
    return answer(403, "SignatureDoesNotMatch", "the signature does not match the request");
  // Tested after the signature, so the expiry is known to be the signed one. The second named by
  // the expiry already counts as expired.
  if (unix_now() >= expires) return answer(403, "AccessDenied", "Request has expired");
  const auto digest = decode_content_md5(content_md5);
  if (!digest) return answer(400, "InvalidDigest", "the Content-MD5 is not a Base64 MD5");
  // The digest is compared as Base64 text with the MD5 of the bytes received; the decoded form is
  // needed only for the ETag.
  if (entry.body_md5 != content_md5)
    return answer(400, "BadDigest", "The Content-MD5 you specified did not match what was received.");

  if (!options.folder.empty()) {
    const auto target = options.folder / key;
    // The key's slashes become directories, so "galleries/g1/cph-7.png" needs "galleries/g1" to
    // exist under the folder first.
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    if (!out) return answer(500, "InternalError", "the object could not be written");
  }
  {
    const std::lock_guard lock(mutex);
    // A repeated PUT replaces the content of the same entry, while puts goes on counting: the
    // second upload of a key leaves it one higher than the first.
    StoredObject& stored = objects[key];
    stored.key = key;
    stored.content_md5 = entry.body_md5;
    stored.size = entry.body_size;
    // The body is moved, not copied, so it is empty after this; the file above had to be written
    // first.
    stored.bytes = std::move(body);
    ++stored.puts;
  }
  response.status = 200;
  // The ETag is the MD5 in hexadecimal within quotes, the form S3 gives for a simple PUT.
  response.set_header("ETag", "\"" + hex_of(*digest) + "\"");
  entry.status = 200;
  log(std::move(entry));
}

// Sets up the server and its routes without opening a port. The handlers hold a reference to the
// Impl, which lives on the heap and must outlast the server thread; stop sees to that by joining.
ObjectStore::ObjectStore(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {
  Impl& impl = *impl_;
  impl.server.new_task_queue = [threads = impl.options.threads] { return new httplib::ThreadPool(threads); };
  // Clients keep their connections; the library's default closes one after
  // five requests.
  impl.server.set_keep_alive_max_count(100000);
  impl.server.set_keep_alive_timeout(30);
  impl.server.set_tcp_nodelay(true);
  // One byte above the limit in put, so a body that is just too long still reaches put and gets
  // its EntityTooLarge answer.
  impl.server.set_payload_max_length(k_max_put_body + 1);
  // Matches every path, so a PUT to an unknown bucket is answered by put in the store's XML form.
  // The gallery routes capture the gallery id as matches[1].
  impl.server.Put(R"(/.*)", [&impl](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) { impl.put(request, response, reader); });
  impl.server.Post(R"(/api/galleries/([^/]+)/photos/presign)",
                   [&impl](const httplib::Request& request, httplib::Response& response) {
                     impl.presign(request, response);
                   });
  impl.server.Post(R"(/api/galleries/([^/]+)/photos/replace-presign)",
                   [&impl](const httplib::Request& request, httplib::Response& response) {
                     impl.replace_presign(request, response);
                   });
  impl.server.Post(R"(/api/galleries/([^/]+)/photos/complete)",
                   [&impl](const httplib::Request& request, httplib::Response& response) {
                     impl.complete(request, response);
                   });
}

// The thread must be joined before the Impl goes, because destroying a joinable std::thread ends
// the program.
ObjectStore::~ObjectStore() { stop(); }

void ObjectStore::start(const std::string& host, std::uint16_t port) {
  Impl& impl = *impl_;
  // Port 0 lets the system choose and returns its choice; a fixed port returns itself, or -1 on
  // failure. Both failures then meet the single test below.
  const int bound = port == 0 ? impl.server.bind_to_any_port(host)
                              : (impl.server.bind_to_port(host, port) ? static_cast<int>(port) : -1);
  if (bound <= 0) throw std::runtime_error("object store could not bind " + host);
  port_ = static_cast<std::uint16_t>(bound);
  // Set before the thread starts, so handlers that sign URLs find it complete and read it without
  // the lock.
  impl.base_url = "http://" + host + ":" + std::to_string(port_);
  impl.thread = std::thread([&impl] { impl.server.listen_after_bind(); });
  // A stop() before the accept loop runs would be lost and the join would hang.
  while (!impl.server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// May be called again, or without start: the thread is then not joinable and only the flag and the
// notification are repeated. The flag is not cleared again, so later stalls would end at once.
void ObjectStore::stop() {
  Impl& impl = *impl_;
  {
    // The flag is changed under the mutex so that a pause cannot test it, miss the notification
    // and then sleep its full time.
    const std::lock_guard lock(impl.mutex);
    impl.stopping = true;
  }
  impl.stopping_cv.notify_all();
  if (impl.thread.joinable()) {
    impl.server.stop();
    // The library's workers wait out the whole keep-alive time-out on an
    // idle connection before they look at the closed listener, and the
    // join waits for them: ending the accepted connections wakes them now.
    // No new one can be accepted once the listener is closed.
    shut_down_connections(port_, std::nullopt, /*reset=*/false);
    impl.thread.join();
  }
}

std::string ObjectStore::base_url() const { return impl_->base_url; }

std::string ObjectStore::presign_put(const std::string& key, const std::string& content_md5,
                                     std::optional<std::chrono::seconds> lifetime) const {
  // Without a lifetime the store's own setting applies. A zero or negative one gives a URL that
  // has already expired, which lets a test reach that answer.
  return impl_->sign(key, content_md5, unix_now() + lifetime.value_or(impl_->options.url_lifetime).count());
}

const std::string& ObjectStore::url_secret() const { return impl_->url_secret; }

// Faults for a key queue up and are used in the order they were added; the key "*" applies to
// objects without faults of their own.
void ObjectStore::script(const std::string& key, Fault fault) {
  const std::lock_guard lock(impl_->mutex);
  impl_->faults[key].push_back(std::move(fault));
}

void ObjectStore::clear_script() {
  const std::lock_guard lock(impl_->mutex);
  impl_->faults.clear();
}

std::vector<LoggedRequest> ObjectStore::requests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

std::vector<LoggedRequest> ObjectStore::requests(const std::string& method) const {
  std::vector<LoggedRequest> out;
  // requests() returns a copy made under the lock, so entries can be moved out of it and the log
  // itself stays whole.
  for (auto& entry : requests())
    if (entry.method == method) out.push_back(std::move(entry));
  return out;
}

void ObjectStore::clear_requests() {
  const std::lock_guard lock(impl_->mutex);
  impl_->requests.clear();
  // PUTs still running must stay counted, so the peak restarts from the present number: with two
  // in flight it becomes 2, not 0.
  impl_->peak_puts_in_flight = impl_->puts_in_flight;
}

int ObjectStore::peak_puts_in_flight() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->peak_puts_in_flight;
}

// Returns a copy, bytes included, so the result stays valid when the object is replaced or
// cleared.
std::optional<StoredObject> ObjectStore::object(const std::string& key) const {
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->objects.find(key);
  if (found == impl_->objects.end()) return std::nullopt;
  return found->second;
}

std::vector<StoredObject> ObjectStore::objects() const {
  const std::lock_guard lock(impl_->mutex);
  std::vector<StoredObject> out;
  for (const auto& [key, stored] : impl_->objects)
    out.push_back(StoredObject{stored.key, stored.content_md5, stored.size, "", stored.puts});
  return out;
}

void ObjectStore::clear_objects() {
  const std::lock_guard lock(impl_->mutex);
  impl_->objects.clear();
}

std::optional<CloudPhoto> ObjectStore::photo(const std::string& cloud_id) const {
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->photos.find(cloud_id);
  if (found == impl_->photos.end()) return std::nullopt;
  return found->second;
}

// Copies each photo under the lock, so the list is one moment's state and does not follow later
// confirmations.
std::vector<CloudPhoto> ObjectStore::photos() const {
  const std::lock_guard lock(impl_->mutex);
  std::vector<CloudPhoto> out;
  for (const auto& [id, photo] : impl_->photos) out.push_back(photo);
  return out;
}

}  // namespace lf_object_store
