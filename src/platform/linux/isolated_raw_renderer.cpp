#include "platform/linux/isolated_raw_renderer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "error_redaction/home.hpp"
#include "logging/log.hpp"
#include "platform/linux/raw_render_helper/render_answer.hpp"

extern char** environ;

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
// How the child reports, before the helper runs, that it could not set up.
constexpr int k_setup_failed = 126;
constexpr int k_exec_failed = 127;
// A larger pipe moves a preview in a few wake-ups instead of a hundred; the
// system may refuse, and the default still works.
constexpr int k_pipe_bytes = 1 << 20;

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

// Descriptors 0 to 2 are the child's standard streams: one of ours there
// would be replaced by another before the child gets to it.
base::UniqueFd above_standard_streams(base::UniqueFd fd) {
  if (!fd || fd.get() > STDERR_FILENO) return fd;
  return base::UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};

base::Result<Pipe, std::string> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::fail("cannot make a pipe: " + errno_text(errno));
  Pipe pipe{above_standard_streams(base::UniqueFd(fds[0])), above_standard_streams(base::UniqueFd(fds[1]))};
  if (!pipe.read || !pipe.write) return base::fail("cannot make a pipe: " + errno_text(errno));
  // The parent never blocks on a read: poll and the deadline decide.
  ::fcntl(pipe.read.get(), F_SETFL, ::fcntl(pipe.read.get(), F_GETFL) | O_NONBLOCK);
  return pipe;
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
  fd = above_standard_streams(std::move(fd));
  if (!fd) return base::fail("cannot open the file: " + errno_text(errno));
  return fd;
}

// Everything the child needs, made before it starts: it shares this
// process's memory until exec, so it calls only async-signal-safe functions
// and writes nothing but its own descriptors and limits.
struct ChildPlan {
  const char* helper = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  pid_t parent = 0;
  int input = -1;
  int output = -1;
  int messages = -1;
  bool limit_address_space = false;
  rlimit address_space{};
  rlimit cpu{};
};

rlim_t within_hard(rlim_t wanted, rlim_t hard) { return hard == RLIM_INFINITY ? wanted : std::min(wanted, hard); }

// Runs in the child between vfork and exec: not instrumented, since a
// sanitizer's bookkeeping lives in memory the parent owns.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void run_child(const ChildPlan& plan) noexcept {
  // Its own process group, so that a time-out ends whatever it started too.
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != plan.parent) ::_exit(k_exec_failed);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  if ((plan.limit_address_space && ::setrlimit(RLIMIT_AS, &plan.address_space) != 0) ||
      ::setrlimit(RLIMIT_CPU, &plan.cpu) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0)
    ::_exit(k_setup_failed);
  if (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0 ||
      ::dup2(plan.messages, STDERR_FILENO) < 0)
    ::_exit(k_setup_failed);
  if (::close_range(STDERR_FILENO + 1, ~0U, 0) != 0) {
    rlimit files{};
    const bool known = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY;
    const rlim_t top = known ? files.rlim_cur : 65536;
    for (rlim_t fd = STDERR_FILENO + 1; fd < top; ++fd) ::close(static_cast<int>(fd));
  }
  ::execve(plan.helper, plan.argv, plan.envp);
  ::_exit(k_exec_failed);
}

// The helper's answer, read as it arrives and checked field by field before
// any memory is sized from it.
class AnswerReader {
 public:
  explicit AnswerReader(std::uint32_t max_pixel_size)
      : max_side_(max_pixel_size == 0 ? k_max_side : std::min(max_pixel_size, k_max_side)) {}

  /// Reads what the pipe holds; false once it is closed.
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

  /// Why the answer cannot be used, as soon as that is known.
  const std::optional<std::string>& problem() const { return problem_; }

  /// The answer, once the helper has ended and the pipe is closed.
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
  std::optional<std::string> problem_;
};

// The helper's standard error: the first bytes kept, the rest drained so it
// never blocks on a full pipe, and counted.
class MessageCapture {
 public:
  bool read_from(int fd) {
    std::array<char, 4096> chunk{};
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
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

// vfork rather than fork: fork copies the page tables of every mapping of
// the program, tens of milliseconds for a large one on every file; vfork
// lends the child this thread's memory until exec, at a cost that does not
// grow with the program.
pid_t start_child(const ChildPlan& plan) {
  // No handler of the program may run in the child while it shares the
  // program's memory; the child resets every handler before unblocking.
  sigset_t all;
  sigset_t previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) run_child(plan);
  const int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return pid;
}

std::string signal_text(int sig) {
  const char* name = ::sigabbrev_np(sig);
  return name ? "SIG" + std::string(name) : "signal " + std::to_string(sig);
}

struct Ending {
  int status = 0;          // as waitpid gives it
  bool timed_out = false;  // the helper was killed at the deadline
  int wait_error = 0;      // errno of a poll that failed
};

// Reads the helper's answer and messages as they come until it has ended
// and closed both pipes, an answer is known to be unusable, or the deadline
// passes; then ends whatever is left of its process group and reaps it.
Ending wait_for(pid_t pid, int answer_fd, int messages_fd, Clock::time_point deadline, AnswerReader& answer,
                MessageCapture& captured) {
  // Polls readable once the child has ended (glibc's own wrapper lacks C
  // linkage in this release).
  const base::UniqueFd exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  Ending ending;
  bool answer_open = true;
  bool messages_open = true;
  bool exited = false;
  while ((answer_open || messages_open || !exited) && !answer.problem()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ending.timed_out = true;
      break;
    }
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    if (answer_open) fds[count++] = {answer_fd, POLLIN, 0};
    if (messages_open) fds[count++] = {messages_fd, POLLIN, 0};
    if (!exited && exit_watch) fds[count++] = {exit_watch.get(), POLLIN, 0};
    // Without a process descriptor the exit is noticed by asking often.
    const auto wait = exit_watch || exited ? left : std::min(left, std::chrono::milliseconds(5));
    if (::poll(fds.data(), count, static_cast<int>(std::min<std::int64_t>(wait.count(), 60'000))) < 0 &&
        errno != EINTR) {
      ending.wait_error = errno;
      break;
    }
    if (answer_open) answer_open = answer.read_from(answer_fd);
    if (messages_open) messages_open = captured.read_from(messages_fd);
    if (!exited) {
      siginfo_t info{};
      // WNOWAIT leaves the child a zombie, so its process group id cannot be
      // taken by a new process before the kill below. ECHILD: a program that
      // ignores SIGCHLD has it reaped already.
      const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if (rc == 0 && info.si_pid == pid) {
        exited = true;
        ::kill(-pid, SIGKILL);  // anything it left behind holding the pipes
      } else if (rc < 0 && errno == ECHILD) {
        exited = true;
      }
    }
  }
  if (!exited) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  while (::waitpid(pid, &ending.status, 0) < 0 && errno == EINTR) {
  }
  return ending;
}

// The plan's limits and inherited parts; the caller adds the helper and
// the descriptors.
ChildPlan limited_plan(const RawRenderLimits& limits) {
  ChildPlan plan;
  plan.envp = environ;
  plan.parent = ::getpid();
  rlimit current{};
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer reserves terabytes of shadow address space at start: a
  // sanitized helper cannot run under an address-space limit.
  plan.limit_address_space = false;
#else
  plan.limit_address_space = true;
  ::getrlimit(RLIMIT_AS, &current);
  const rlim_t space = within_hard(limits.address_space_bytes, current.rlim_max);
  plan.address_space = {space, space};
#endif
  // The soft limit sends SIGXCPU, which names the cause; the hard one a
  // second later kills a helper that ignores it.
  ::getrlimit(RLIMIT_CPU, &current);
  plan.cpu = {within_hard(limits.cpu_seconds, current.rlim_max), within_hard(limits.cpu_seconds + 1, current.rlim_max)};
  return plan;
}

// What the render comes to: the first thing that went wrong, or the answer.
base::Result<RenderedRaw, std::string> outcome(const Ending& ending, AnswerReader answer,
                                               const RawRenderLimits& limits) {
  if (ending.timed_out) return base::fail("the RAW render helper was stopped after " + duration_text(limits.wall_time));
  if (ending.wait_error != 0)
    return base::fail("cannot wait for the RAW render helper: " + errno_text(ending.wait_error));
  if (answer.problem()) return base::fail(*answer.problem());
  if (WIFSIGNALED(ending.status)) {
    const int sig = WTERMSIG(ending.status);
    if (sig == SIGXCPU)
      return base::fail("the RAW render helper ran out of CPU time (" + std::to_string(limits.cpu_seconds) + " s)");
    return base::fail("the RAW render helper crashed (" + signal_text(sig) + ")");
  }
  const int code = WIFEXITED(ending.status) ? WEXITSTATUS(ending.status) : 0;
  if (code == k_setup_failed) return base::fail(std::string("the RAW render helper's limits could not be set"));
  if (code == k_exec_failed) return base::fail(std::string("the RAW render helper could not be started"));
  if (code != 0) return base::fail("the RAW render helper exited with status " + std::to_string(code));
  return std::move(answer).finish();
}

}  // namespace

std::filesystem::path IsolatedRawRenderer::default_helper_path() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path() : self.parent_path()) / k_helper_name;
}

IsolatedRawRenderer::IsolatedRawRenderer(std::filesystem::path helper, RawRenderLimits limits)
    : helper_(std::move(helper)), limits_(limits) {}

base::Result<RenderedRaw, std::string> IsolatedRawRenderer::render(const std::filesystem::path& path,
                                                                   std::uint32_t max_pixel_size) const {
  if (::access(helper_.c_str(), X_OK) != 0)
    return base::fail("the RAW render helper is missing at " + base::display_path(helper_));
  auto input = open_input(path);
  if (!input) return base::fail(std::move(input).error());
  auto output = make_pipe();
  if (!output) return base::fail(std::move(output).error());
  auto messages = make_pipe();
  if (!messages) return base::fail(std::move(messages).error());
  ::fcntl(output.value().write.get(), F_SETPIPE_SZ, k_pipe_bytes);

  const std::string max_text = std::to_string(max_pixel_size);
  const std::array<char*, 3> argv = {const_cast<char*>(helper_.c_str()), const_cast<char*>(max_text.c_str()),
                                     nullptr};
  ChildPlan plan = limited_plan(limits_);
  plan.helper = helper_.c_str();
  plan.argv = argv.data();
  plan.input = input.value().get();
  plan.output = output.value().write.get();
  plan.messages = messages.value().write.get();
  const pid_t pid = start_child(plan);
  if (pid < 0) return base::fail("cannot start the RAW render helper: " + errno_text(errno));
  // Also from this side: whichever runs first, the group exists before any
  // kill is aimed at it.
  ::setpgid(pid, pid);
  input.value().reset();
  output.value().write.reset();
  messages.value().write.reset();

  AnswerReader answer(max_pixel_size);
  MessageCapture captured;
  const Ending ending = wait_for(pid, output.value().read.get(), messages.value().read.get(),
                                 Clock::now() + limits_.wall_time, answer, captured);
  auto result = outcome(ending, std::move(answer), limits_);
  captured.log(result ? logging::Level::Info : logging::Level::Warn);
  return result;
}

}  // namespace platform::linux
