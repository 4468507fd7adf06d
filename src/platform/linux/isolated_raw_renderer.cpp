#include "platform/linux/isolated_raw_renderer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "error_redaction/home.hpp"
#include "logging/log.hpp"
#include "platform/linux/raw_render_helper/render_answer.hpp"
#include "platform/linux/raw_render_helper/render_request.hpp"

namespace platform::linux {
namespace {

namespace rr = raw_render;
using Clock = std::chrono::steady_clock;

constexpr std::string_view k_log_target = "platform::raw_render";
// The helper's messages kept per file: enough for LibRaw's few lines or a
// sanitizer's report head, not for a flood.
constexpr std::size_t k_max_message_bytes = 4096;
// No side of a preview is ever larger, whatever was asked for.
constexpr std::uint32_t k_max_side = 16384;
// A helper serves this many files, then makes way for a fresh one: whatever
// a long life gathers (a fragmented heap, a leak in the library) stays small.
constexpr unsigned k_renders_per_helper = 48;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

std::string duration_text(std::chrono::milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + " s";
  return std::to_string(d.count()) + " ms";
}

// Text from the helper may hold anything: the user's home in full, terminal
// control bytes, broken UTF-8. It leaves here redacted and printable.
std::string clean_text(std::string_view raw) {
  const auto redacted = error_redaction::redact_log_message(raw);
  std::string text = base::utf8_lossy(redacted ? std::string_view(*redacted) : raw);
  for (char& c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) c = ' ';
  return text;
}

// Opened here so that the helper sees only this file's bytes, never a path
// it could reopen or print; a FIFO or a device at the path is refused before
// anything waits on it.
base::Result<base::UniqueFd, std::string> open_input(const std::filesystem::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return base::fail("cannot open the file: " + errno_text(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail("cannot read the file: " + errno_text(errno));
  if (!S_ISREG(info.st_mode)) return base::fail(std::string("not a regular file"));
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The helper's answer, read as it arrives and checked field by field before
// any memory is sized from it.
class AnswerReader {
 public:
  explicit AnswerReader(std::uint32_t max_pixel_size)
      : max_side_(max_pixel_size == 0 ? k_max_side : std::min(max_pixel_size, k_max_side)) {}

  /// Reads what the socket holds; false once it is closed.
  bool read_from(int fd) {
    for (;;) {
      std::uint8_t* into = nullptr;
      std::size_t room = 0;
      std::array<std::uint8_t, 256> overrun{};
      if (!header_) {
        into = header_bytes_.data() + header_got_;
        room = header_bytes_.size() - header_got_;
      } else if (body_got_ < body_.size()) {
        into = body_.data() + body_got_;
        room = body_.size() - body_got_;
      } else {
        into = overrun.data();
        room = overrun.size();
      }
      const ssize_t n = ::read(fd, into, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      const auto got = static_cast<std::size_t>(n);
      received_ += got;
      if (!header_) {
        header_got_ += got;
        if (header_got_ == header_bytes_.size()) take_header();
      } else if (body_got_ < body_.size()) {
        body_got_ += got;
      } else {
        problem_ = "the helper's answer runs past the " + std::to_string(body_.size()) + " bytes it announced";
      }
      if (problem_) return false;
    }
  }

  /// The whole answer is in: header and every byte it announced.
  bool complete() const { return header_ && body_got_ == body_.size() && !problem_; }
  bool nothing_received() const { return received_ == 0; }

  /// Why the answer cannot be used, as soon as that is known.
  const std::optional<std::string>& problem() const { return problem_; }

  /// The answer, or why there is none.
  base::Result<RenderedRaw, std::string> finish() && {
    if (problem_) return base::fail(*problem_);
    if (!header_ && header_got_ == 0) return base::fail(std::string("the helper gave no answer"));
    if (!header_)
      return base::fail("the helper's answer ended inside its header, after " + std::to_string(header_got_) +
                        " bytes");
    if (body_got_ < body_.size())
      return base::fail("the helper's answer ended after " + std::to_string(body_got_) + " of " +
                        std::to_string(body_.size()) + " bytes");
    if (header_->status == rr::AnswerStatus::Failed) {
      const std::string reason =
          clean_text(std::string_view(reinterpret_cast<const char*>(body_.data()), body_.size()));
      return base::fail(reason.empty() ? std::string("the helper gave no reason") : reason);
    }
    return RenderedRaw{header_->width, header_->height, std::move(body_)};
  }

 private:
  void take_header() {
    const auto header = rr::decode_header(header_bytes_);
    if (!header) {
      problem_ = "the helper's answer does not start with a valid header";
      return;
    }
    if (header->status == rr::AnswerStatus::Failed) {
      if (header->byte_count > rr::k_max_reason_bytes) {
        problem_ = "the helper's failure text claims " + std::to_string(header->byte_count) + " bytes";
        return;
      }
    } else {
      const std::string size = std::to_string(header->width) + "x" + std::to_string(header->height);
      if (header->width == 0 || header->height == 0 || header->width > max_side_ || header->height > max_side_) {
        problem_ = "the helper claims a " + size + " image, outside 1.." + std::to_string(max_side_) + " per side";
        return;
      }
      if (header->byte_count != std::uint64_t{header->width} * header->height * 3) {
        problem_ = "the helper claims " + std::to_string(header->byte_count) + " bytes for a " + size + " RGB image";
        return;
      }
    }
    header_ = header;
    body_.assign(header->byte_count, 0);
  }

  std::uint32_t max_side_;
  std::array<std::uint8_t, rr::k_answer_header_size> header_bytes_{};
  std::size_t header_got_ = 0;
  std::optional<rr::AnswerHeader> header_;
  std::vector<std::uint8_t> body_;
  std::size_t body_got_ = 0;
  std::size_t received_ = 0;
  std::optional<std::string> problem_;
};

// The helper's standard error during one file: the first bytes kept, the
// rest drained so it never blocks on a full pipe, and counted.
class MessageCapture {
 public:
  void read_from(int fd) {
    std::array<char, 4096> chunk{};
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // drained for now, or closed
      const auto got = static_cast<std::size_t>(n);
      const std::size_t keep = std::min(got, k_max_message_bytes - kept_.size());
      kept_.append(chunk.data(), keep);
      dropped_ += got - keep;
    }
  }

  /// One record per line kept, at `level`.
  void log(logging::Level level) const {
    if (kept_.empty() || !logging::enabled(level)) return;
    const std::string text = clean_text(kept_);
    std::size_t start = 0;
    while (start < text.size()) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      if (end > start) LF_LOG(level, k_log_target, "RAW render helper: " + text.substr(start, end - start));
      start = end + 1;
    }
    if (dropped_ > 0)
      LF_LOG(level, k_log_target, "RAW render helper: " + std::to_string(dropped_) + " more bytes of messages dropped");
  }

 private:
  std::string kept_;
  std::size_t dropped_ = 0;
};

std::string signal_text(int sig) {
  const char* name = ::sigabbrev_np(sig);
  return name ? "SIG" + std::string(name) : "signal " + std::to_string(sig);
}

// Sends one request with the file's descriptor. False when the helper is no
// longer there to take it.
bool send_request(int socket, int file, std::uint32_t max_pixel_size) {
  auto bytes = rr::encode_request({max_pixel_size});
  iovec data{bytes.data(), bytes.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &file, sizeof(int));
  ssize_t sent = 0;
  do {
    sent = ::sendmsg(socket, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(bytes.size());
}

// One file's exchange with one helper.
struct Exchange {
  base::Result<RenderedRaw, std::string> result = base::fail(std::string());
  bool helper_usable = false;  // answered in full and in form: it may serve the next file
  bool helper_was_gone = false;  // it had ended before it saw this file: another may try
};

// What a helper that ended or was stopped comes to.
base::Result<RenderedRaw, std::string> ended(const RawHelperEnding& ending, bool deadline_passed,
                                             AnswerReader answer, const RawRenderLimits& limits) {
  if (answer.problem()) return base::fail(*answer.problem());
  if (deadline_passed || ending.timed_out)
    return base::fail("the RAW render helper was stopped after " + duration_text(limits.wall_time));
  if (ending.wait_error != 0)
    return base::fail("cannot wait for the RAW render helper: " + errno_text(ending.wait_error));
  if (WIFSIGNALED(ending.status)) {
    const int sig = WTERMSIG(ending.status);
    if (sig == SIGXCPU)
      return base::fail("the RAW render helper ran out of CPU time (" + std::to_string(limits.cpu_seconds) + " s)");
    return base::fail("the RAW render helper crashed (" + signal_text(sig) + ")");
  }
  const int code = WIFEXITED(ending.status) ? WEXITSTATUS(ending.status) : 0;
  if (code == 126) return base::fail(std::string("the RAW render helper's limits could not be set"));
  if (code == 127) return base::fail(std::string("the RAW render helper could not be started"));
  if (code != 0) return base::fail("the RAW render helper exited with status " + std::to_string(code));
  return std::move(answer).finish();
}

Exchange exchange(RawHelperProcess& helper, int file, std::uint32_t max_pixel_size, const RawRenderLimits& limits) {
  const auto deadline = Clock::now() + limits.wall_time;
  AnswerReader answer(max_pixel_size);
  MessageCapture captured;
  bool open = send_request(helper.socket.get(), file, max_pixel_size);
  bool deadline_passed = false;
  helper.renders += 1;
  while (open && !answer.complete() && !answer.problem()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      deadline_passed = true;
      break;
    }
    std::array<pollfd, 2> fds{{{helper.socket.get(), POLLIN, 0}, {helper.messages.get(), POLLIN, 0}}};
    if (::poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(left.count(), 60'000))) < 0 &&
        errno != EINTR)
      break;
    captured.read_from(helper.messages.get());
    open = answer.read_from(helper.socket.get());
  }
  Exchange out;
  if (answer.complete()) {
    captured.read_from(helper.messages.get());
    out.result = std::move(answer).finish();
    out.helper_usable = true;
  } else {
    // Closed on its side: it is ending, give it the rest of the time to; a
    // bad answer or the deadline: it is ended now.
    const bool closed = !open && !answer.problem();
    const RawHelperEnding ending = end_raw_helper(helper, closed ? deadline : Clock::now());
    captured.read_from(helper.messages.get());
    const bool quiet_exit = WIFEXITED(ending.status) && WEXITSTATUS(ending.status) == 0;
    const bool killed_outside = WIFSIGNALED(ending.status) && WTERMSIG(ending.status) == SIGKILL;
    out.helper_was_gone = closed && !ending.timed_out && answer.nothing_received() && (quiet_exit || killed_outside);
    out.result = ended(ending, deadline_passed, std::move(answer), limits);
  }
  captured.log(out.result ? logging::Level::Info : logging::Level::Warn);
  return out;
}

}  // namespace

// The helpers waiting for a file. A helper is lent to one render at a time
// and comes back only when its answer was whole and in form.
class IsolatedRawRenderer::Pool {
 public:
  Pool(std::filesystem::path helper, RawRenderLimits limits)
      : helper_(std::move(helper)),
        limits_(limits),
        max_idle_(std::max(2u, std::thread::hardware_concurrency())) {}

  ~Pool() {
    std::lock_guard lock(mutex_);
    for (auto& h : idle_) end_raw_helper(h, Clock::now());
  }

  const RawRenderLimits& limits() const { return limits_; }

  struct Lease {
    RawHelperProcess helper;
    bool reused = false;
  };

  base::Result<Lease, std::string> take() {
    for (;;) {
      std::optional<RawHelperProcess> kept;
      {
        std::lock_guard lock(mutex_);
        if (idle_.empty()) break;
        kept.emplace(std::move(idle_.back()));
        idle_.pop_back();
      }
      if (still_waiting(*kept)) return Lease{std::move(*kept), true};
      end_raw_helper(*kept, Clock::now());
    }
    auto started = start_raw_helper(helper_, limits_);
    if (!started) return base::fail(std::move(started).error());
    return Lease{std::move(started).value(), false};
  }

  void give_back(RawHelperProcess helper) {
    if (helper.renders < k_renders_per_helper) {
      std::lock_guard lock(mutex_);
      if (idle_.size() < max_idle_) {
        idle_.push_back(std::move(helper));
        return;
      }
    }
    end_raw_helper(helper, Clock::now());
  }

 private:
  // A kept helper may have gone since (its idle time ran out, or something
  // killed it); one that sent anything unasked is not trusted either.
  static bool still_waiting(const RawHelperProcess& helper) {
    pollfd watch{helper.socket.get(), POLLIN, 0};
    return ::poll(&watch, 1, 0) == 0;
  }

  std::filesystem::path helper_;
  RawRenderLimits limits_;
  std::size_t max_idle_;
  std::mutex mutex_;
  std::vector<RawHelperProcess> idle_;
};

std::filesystem::path IsolatedRawRenderer::default_helper_path() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path() : self.parent_path()) / k_helper_name;
}

IsolatedRawRenderer::IsolatedRawRenderer(std::filesystem::path helper, RawRenderLimits limits)
    : pool_(std::make_unique<Pool>(std::move(helper), limits)) {}
IsolatedRawRenderer::~IsolatedRawRenderer() = default;
IsolatedRawRenderer::IsolatedRawRenderer(IsolatedRawRenderer&&) noexcept = default;
IsolatedRawRenderer& IsolatedRawRenderer::operator=(IsolatedRawRenderer&&) noexcept = default;

base::Result<RenderedRaw, std::string> IsolatedRawRenderer::render(const std::filesystem::path& path,
                                                                   std::uint32_t max_pixel_size) const {
  auto input = open_input(path);
  if (!input) return base::fail(std::move(input).error());
  // A kept helper that turns out to have gone before it saw the file costs
  // nothing but a second try, on a fresh one.
  for (int attempt = 0;; ++attempt) {
    auto lease = pool_->take();
    if (!lease) return base::fail(std::move(lease).error());
    Exchange done = exchange(lease.value().helper, input.value().get(), max_pixel_size, pool_->limits());
    if (done.helper_usable) pool_->give_back(std::move(lease.value().helper));
    if (done.helper_was_gone && lease.value().reused && attempt == 0) continue;
    return std::move(done.result);
  }
}

}  // namespace platform::linux
