/*
 * Runs blocking HTTP requests on libcurl, with a small pool of reusable handles behind each
 * client. `Client::send` validates the request, borrows a handle pair, applies the client's
 * settings and then the request's own, and drives the transfer in a poll loop. The libcurl
 * callbacks share one `Transfer` on the stack of `send`: they collect headers and body, supply the
 * request body and record when data last moved, which the loop uses to detect a stall. Afterwards
 * the handle is detached, reset and pooled before the outcome becomes a `Response` or an
 * `HttpError`. The mutex guards only the idle list, so transfers on different threads do not block
 * one another.
 */
#include "http_client/http_client.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include <curl/curl.h>

namespace http_client {
namespace {

using Clock = std::chrono::steady_clock;

// Idle handles kept per client: enough for the upload semaphore and a few
// concurrent API calls to reuse warm connections, few enough to bound sockets.
constexpr std::size_t k_max_idle_handles = 8;
// Upper bound of one wait for socket activity, so a stall is noticed promptly.
constexpr std::chrono::milliseconds k_poll_slice{200};

CURLcode global_init_result() {
  // The function-local static makes initialisation run once even when threads race here; later
  // calls get the stored result, including a failure.
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  return result;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  // The size test must come first, because this form of `std::equal` reads as many characters from
  // `b` as `a` has. Folding covers ASCII letters only and so ignores the locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

// Checks the characters HTTP allows in method and header names. Spaces, colons and control
// characters fail, so a name cannot break out of its place in the request.
bool is_token(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// A value with CR, LF or NUL would let one header smuggle in others.
bool is_header_value(std::string_view text) {
  // The explicit length 3 keeps the NUL in the search set; built from a plain literal, the view
  // would end before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // CR and LF are trimmed at the back as well, because libcurl hands over header lines with their
  // line ending.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// A transfer runs in its own multi handle so that this code, not libcurl's
// low-speed average, decides when a connection has stalled. The pair keeps
// its connection cache between requests.
struct Handles {
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> easy;
};

// Maps libcurl's result codes to the coarse error classes. Codes not listed, such as a failed
// receive, fall to `Request`.
ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::Timeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
      return ErrorKind::Connect;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_FAILED_INIT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
    case CURLE_UNKNOWN_OPTION:
    case CURLE_NOT_BUILT_IN:
    case CURLE_OUT_OF_MEMORY:
      return ErrorKind::Builder;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:  // only our read callback aborts
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_FAIL_REWIND:
      return ErrorKind::Body;
    case CURLE_BAD_CONTENT_ENCODING:
      return ErrorKind::Decode;
    case CURLE_TOO_MANY_REDIRECTS:
      return ErrorKind::Redirect;
    default:
      return ErrorKind::Request;
  }
}

// libcurl reads 0 as "no limit" and takes some negative values silently; a
// setting that asks for either is a mistake, not a wish for no time-out.
bool durations_positive(const ClientSettings& settings) {
  // An absent duration passes, since it sets no option at all; a present 0 or negative one fails.
  const auto positive = [](const auto& duration) { return !duration || duration->count() > 0; };
  return positive(settings.connect_timeout) && positive(settings.tcp_keepalive) &&
         positive(settings.total_timeout) && positive(settings.read_timeout);
}

CURLcode apply_settings(CURL* easy, const ClientSettings& settings) {
  if (!durations_positive(settings)) return CURLE_BAD_FUNCTION_ARGUMENT;
  CURLcode rc = CURLE_OK;
  // Keeps the first failure: once `rc` is not OK, later options are skipped and that code is
  // returned.
  const auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  // Time-outs use signals otherwise, which a multi-threaded process cannot have.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  if (settings.connect_timeout) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings.connect_timeout->count()));
  if (settings.total_timeout) set(CURLOPT_TIMEOUT_MS, static_cast<long>(settings.total_timeout->count()));
  if (settings.tcp_keepalive) {
    set(CURLOPT_TCP_KEEPALIVE, 1L);
    set(CURLOPT_TCP_KEEPIDLE, static_cast<long>(settings.tcp_keepalive->count()));
    set(CURLOPT_TCP_KEEPINTVL, static_cast<long>(settings.tcp_keepalive->count()));
  }
  if (settings.follow_redirects) {
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, static_cast<long>(k_max_redirects));
  } else {
    set(CURLOPT_FOLLOWLOCATION, 0L);
  }
  return rc;
}

// The bytes of a request body, from memory or from a file, rewindable for
// redirects that resend it.
struct BodySource {
  std::string_view memory;
  std::unique_ptr<std::FILE, FileCloser> file;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// Everything the callbacks of one transfer share.
struct Transfer {
  const Request* request = nullptr;
  CURL* easy = nullptr;
  BodySource body;
  Response response;
  std::size_t body_limit = k_default_max_body_bytes;
  bool body_overflow = false;
  Clock::time_point last_activity = Clock::now();
};

// libcurl calls this once for each complete header line, the status line and the closing blank
// line included. The blank line has no colon and is dropped.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_activity = Clock::now();
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // Each response (a redirect, an interim 100) starts over.
    t.response.headers.clear();
    // The digits after the first space form the status: "HTTP/1.1 200 OK" gives 200, and "HTTP/2
    // 204" works the same way. A sink needs it here, because `send` fills in the final status only
    // after the transfer.
    const auto space = line.find(' ');
    t.response.status = 0;
    if (space != std::string_view::npos) {
      for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        t.response.status = t.response.status * 10 + (line[i] - '0');
    }
    return size * count;
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && colon > 0)
    t.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1))));
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_activity = Clock::now();
  const std::string_view chunk(data, size * count);
  // Without a sink the body is collected in memory under `body_limit`; with one, each chunk goes
  // straight to it and nothing is kept.
  if (!t.request->sink) {
    // Refused before it is kept: an endless answer costs the bound, not
    // whatever arrives before a time-out.
    if (chunk.size() > t.body_limit - t.response.body.size()) {
      // The flag lets `send` tell this refusal from other write errors and report the bound.
      t.body_overflow = true;
      return 0;  // libcurl stops reading at once with a write error
    }
    t.response.body.append(chunk);
    return chunk.size();
  }
  // Filled in on the first chunk so that the sink sees the answering URL; otherwise `send` sets it
  // only at the end.
  if (t.response.url.empty()) {
    char* url = nullptr;
    if (curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) t.response.url = url;
  }
  return t.request->sink(t.response, chunk) ? chunk.size() : 0;  // 0 makes libcurl stop with a write error
}

std::size_t on_read(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  t.last_activity = Clock::now();
  auto& body = t.body;
  // Hands out at most what is left of the size measured at the start, so a file that grows
  // meanwhile is not sent beyond its announced length. With 100 bytes in total and 90 sent, a
  // buffer of 64 receives 10.
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(size * count, body.size - std::min(body.offset, body.size)));
  // Returning 0 tells libcurl that the body is complete.
  if (want == 0) return 0;
  if (body.file) {
    const std::size_t got = std::fread(buffer, 1, want, body.file.get());
    if (got == 0) return CURL_READFUNC_ABORT;  // the file shrank or could not be read
    body.offset += got;
    return got;
  }
  std::copy_n(body.memory.data() + body.offset, want, buffer);
  body.offset += want;
  return want;
}

// libcurl calls this to rewind the body before sending it again. The file position and `offset`
// must move together, or `on_read` would miscount what is left.
int on_seek(void* user, curl_off_t offset, int origin) {
  auto& body = static_cast<Transfer*>(user)->body;
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > body.size) return CURL_SEEKFUNC_CANTSEEK;
  if (body.file && fseeko(body.file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return CURL_SEEKFUNC_FAIL;
  body.offset = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

// POST, PUT and PATCH count as having a body even when it is empty, so they go out with an
// explicit length of 0.
bool sends_body(const Request& request) {
  return request.body_file || !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
         request.method == "PATCH";
}

bool has_header(const Request& request, std::string_view name) {
  return std::any_of(request.headers.begin(), request.headers.end(),
                     [&](const auto& h) { return ascii_iequal(h.first, name); });
}

}  // namespace

HttpError HttpError::status_error(std::string url, int status) {
  return HttpError{ErrorKind::Status, std::move(url), status};
}

std::optional<std::string_view> Response::header(std::string_view name) const {
  // Takes the first match in arrival order. The returned view points into this response and must
  // not outlive it.
  for (const auto& [key, value] : headers)
    if (ascii_iequal(key, name)) return std::string_view(value);
  return std::nullopt;
}

base::Result<void, HttpError> Response::error_for_status() const {
  // Statuses outside 400 to 599 succeed, so an unfollowed 302 is not an error here.
  if (status >= 400 && status <= 599) return base::fail(HttpError::status_error(url, status));
  return {};
}

struct Client::Impl {
  ClientSettings settings;
  std::mutex mutex;
  std::vector<Handles> idle;

  // Takes a pooled pair or creates a new one; empty only when libcurl cannot create a handle. The
  // caller has sole use of the pair until it calls `give_back`.
  std::optional<Handles> take() {
    {
      const std::lock_guard lock(mutex);
      if (!idle.empty()) {
        // The pair returned last is taken first, as its connections are the likeliest to be still
        // open.
        Handles handles = std::move(idle.back());
        idle.pop_back();
        return handles;
      }
    }
    // Created outside the lock, so other threads can use the pool meanwhile. If only one handle
    // could be made, its owner frees it.
    Handles handles{std::unique_ptr<CURLM, MultiDeleter>(curl_multi_init()),
                    std::unique_ptr<CURL, EasyDeleter>(curl_easy_init())};
    if (!handles.multi || !handles.easy) return std::nullopt;
    return handles;
  }

  void give_back(Handles handles) {
    const std::lock_guard lock(mutex);
    // When the pool is full the pair is destroyed instead, which closes its cached connections.
    if (idle.size() < k_max_idle_handles) idle.push_back(std::move(handles));
  }
};

// A failed global initialisation is ignored here because `send` checks the stored result again and
// reports it as a `Builder` error.
Client::Client() : Client(std::make_unique<Impl>()) { (void)global_init_result(); }
Client::Client(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;
Client::~Client() = default;

const ClientSettings& Client::settings() const { return impl_->settings; }

base::Result<Client, HttpError> Client::build(ClientSettings settings) {
  const auto builder_error = base::fail(HttpError{ErrorKind::Builder, std::nullopt, std::nullopt});
  if (global_init_result() != CURLE_OK) return builder_error;
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  // Apply the settings once now so that a bad one fails here, not on first use.
  auto handles = impl->take();
  if (!handles || apply_settings(handles->easy.get(), impl->settings) != CURLE_OK) return builder_error;
  // The pair used for the trial goes into the pool, so the first request need not create one.
  impl->give_back(std::move(*handles));
  return Client(std::move(impl));
}

base::Result<Response, HttpError> Client::send(const Request& request) const {
  const auto fail = [&](ErrorKind kind, std::optional<std::string> url) {
    return base::fail(HttpError{kind, std::move(url), std::nullopt});
  };
  if (global_init_result() != CURLE_OK) return fail(ErrorKind::Builder, std::nullopt);
  // Checked before any handle is taken, so a malformed method or header never reaches libcurl.
  if (!is_token(request.method)) return fail(ErrorKind::Builder, request.url);
  for (const auto& [name, value] : request.headers)
    if (!is_token(name) || !is_header_value(value)) return fail(ErrorKind::Builder, request.url);

  auto handles = impl_->take();
  if (!handles) return fail(ErrorKind::Builder, std::nullopt);
  CURL* easy = handles->easy.get();
  CURLM* multi = handles->multi.get();
  // Clears options left by an earlier request but keeps the live connections. The settings must
  // therefore be applied again after it.
  curl_easy_reset(easy);
  if (apply_settings(easy, impl_->settings) != CURLE_OK) return fail(ErrorKind::Builder, std::nullopt);
  // This must follow `apply_settings`, because both set the same option and the later value wins.
  if (request.time_limit) {
    if (request.time_limit->count() <= 0) return fail(ErrorKind::Builder, request.url);
    // In place of the client's total time-out, longer or shorter.
    if (curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count())) != CURLE_OK)
      return fail(ErrorKind::Builder, request.url);
  }

  // From here to the end of the transfer the callbacks work on this object.
  Transfer t;
  t.request = &request;
  t.easy = easy;
  t.body_limit = request.max_body_bytes.value_or(impl_->settings.max_body_bytes);
  const bool with_body = sends_body(request);
  if (request.body_file) {
    t.body.file.reset(std::fopen(request.body_file->c_str(), "rb"));
    std::error_code ec;
    // The size is taken once and announced as the body length. The test below covers a failed open
    // and a failed size query, before the size is used.
    t.body.size = std::filesystem::file_size(*request.body_file, ec);
    if (!t.body.file || ec) return fail(ErrorKind::Body, request.url);
  } else {
    t.body.memory = request.body;
    t.body.size = request.body.size();
  }

  std::unique_ptr<curl_slist, SlistDeleter> header_list;
  const auto add_header = [&](const std::string& line) {
    // Appending to a non-empty list returns the same head, and null on failure leaves the old list
    // intact and still owned.
    curl_slist* grown = curl_slist_append(header_list.get(), line.c_str());
    if (!grown) return false;
    (void)header_list.release();
    // Ownership was released first because resetting to the same pointer would free the list just
    // extended.
    header_list.reset(grown);
    return true;
  };
  bool headers_ok = true;
  // In libcurl's syntax "Name;" sends a header with an empty value, whereas "Name:" removes the
  // header. The two additions below rely on the second form.
  for (const auto& [name, value] : request.headers)
    headers_ok = headers_ok && add_header(value.empty() ? name + ";" : name + ": " + value);
  // libcurl would otherwise add a form content type to a POST and an
  // Expect: 100-continue to large bodies; send only what the caller asked for.
  if (with_body && !has_header(request, "Content-Type")) headers_ok = headers_ok && add_header("Content-Type:");
  // A caller's own Expect header is left alone; this suppresses only the automatic one.
  if (!has_header(request, "Expect")) headers_ok = headers_ok && add_header("Expect:");
  if (!headers_ok) return fail(ErrorKind::Builder, request.url);

  CURLcode rc = CURLE_OK;
  // As in `apply_settings`, the first failing option stops the rest, so one check after the last
  // call is enough.
  const auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_HTTPHEADER, header_list.get());
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  // HEAD is tested first, since libcurl must be told that no response body follows whatever length
  // the headers announce.
  if (request.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (with_body) {
    set(CURLOPT_READFUNCTION, on_read);
    set(CURLOPT_READDATA, &t);
    set(CURLOPT_SEEKFUNCTION, on_seek);
    set(CURLOPT_SEEKDATA, &t);
    // PUT uses libcurl's upload mode; other methods with a body use its POST mode, with the name
    // replaced unless it is POST. A PATCH, or a GET with a non-empty body, thus sends its bytes
    // through `on_read` under its own name.
    if (request.method == "PUT") {
      set(CURLOPT_UPLOAD, 1L);
      set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(t.body.size));
    } else {
      set(CURLOPT_POST, 1L);
      set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.body.size));
      if (request.method != "POST") set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
  } else if (request.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (rc != CURLE_OK) return fail(ErrorKind::Builder, request.url);

  // The multi handle only refers to the easy handle, so the pair must be separated again before it
  // is reset or pooled.
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) return fail(ErrorKind::Builder, request.url);
  const auto read_timeout = impl_->settings.read_timeout;
  bool stalled = false;
  bool multi_failed = false;
  // Restarts the quiet period, so that time spent preparing the request does not count towards a
  // stall.
  t.last_activity = Clock::now();
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      multi_failed = true;
      break;
    }
    // No running transfer means it has finished or failed; which of the two is read from the
    // message queue below.
    if (running == 0) break;
    auto wait = k_poll_slice;
    if (read_timeout) {
      // Only the callbacks refresh `last_activity`, so resolving and connecting count as quiet
      // time.
      const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.last_activity);
      if (quiet >= *read_timeout) {
        stalled = true;
        break;
      }
      // Shortens the wait near the deadline: with a limit of 30,000 ms and 29,950 ms quiet, it
      // polls for 50 ms instead of 200.
      wait = std::min(wait, *read_timeout - quiet);
    }
    if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::max<long long>(wait.count(), 1)), nullptr) !=
        CURLM_OK) {
      multi_failed = true;
      break;
    }
  }

  // Stays OK when the loop was left early, since no completion message exists then. `stalled` and
  // `multi_failed` must therefore be tested before this value.
  CURLcode result = CURLE_OK;
  int pending = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi, &pending))
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
  // After a stall this also abandons the unfinished transfer.
  curl_multi_remove_handle(multi, easy);

  char* effective = nullptr;
  // Starts as the requested URL and becomes the last one used, after redirects. It is copied
  // because libcurl owns the string behind `effective`.
  std::string url = request.url;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) url = effective;
  long status = 0;
  (void)curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // The handle must not keep pointers into this call's header list and state.
  curl_easy_reset(easy);
  // The pair is pooled after failed transfers too; only the early returns above destroy it.
  impl_->give_back(std::move(*handles));

  if (stalled) return fail(ErrorKind::Timeout, std::move(url));
  // Tested before `result`, which would also give a `Body` error but without the bound.
  if (t.body_overflow) return base::fail(HttpError{ErrorKind::Body, std::move(url), std::nullopt, t.body_limit});
  if (multi_failed) return fail(ErrorKind::Request, std::move(url));
  if (result != CURLE_OK) {
    const ErrorKind kind = kind_of(result);
    // A URL libcurl could not parse is no URL to report.
    if (result == CURLE_URL_MALFORMAT) return fail(kind, std::nullopt);
    return fail(kind, std::move(url));
  }
  // Headers and body were collected by the callbacks; libcurl's own status and final URL complete
  // the response.
  t.response.status = static_cast<int>(status);
  t.response.url = std::move(url);
  return std::move(t.response);
}

}  // namespace http_client
