#include "platform/linux/raw_helper_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/utf8.hpp"

extern char** environ;

namespace platform::linux {
namespace {

using Clock = std::chrono::steady_clock;

// How the child reports, before the helper runs, that it could not set up.
constexpr int k_setup_failed = 126;
constexpr int k_exec_failed = 127;
// A larger buffer moves a preview in a few wake-ups instead of a hundred; the
// system may refuse, and the default still works.
constexpr int k_socket_bytes = 1 << 20;

std::string errno_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Descriptors 0 to 2 are the child's standard streams: one of ours there
// would be replaced by another before the child gets to it.
base::UniqueFd above_standard_streams(base::UniqueFd fd) {
  if (!fd || fd.get() > STDERR_FILENO) return fd;
  return base::UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Everything the child needs, made before it starts: it shares this
// process's memory until exec, so it calls only async-signal-safe functions
// and writes nothing but its own descriptors and limits.
struct ChildPlan {
  const char* helper = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  pid_t parent = 0;
  int requests = -1;
  int messages = -1;
  bool limit_address_space = false;
  rlimit address_space{};
  rlimit cpu{};
};

rlim_t within_hard(rlim_t wanted, rlim_t hard) { return hard == RLIM_INFINITY ? wanted : std::min(wanted, hard); }

// Runs in the child between vfork and exec: not instrumented, since a
// sanitizer's bookkeeping lives in memory the parent owns.
[[noreturn]] __attribute__((no_sanitize("address", "undefined"))) void run_child(const ChildPlan& plan) noexcept {
  // Its own process group, so that ending it ends whatever it started too.
  // No parent-death signal: it would follow the thread that started the
  // helper, not the program; a helper whose program is gone sees its socket
  // close and exits, and its limits end a render in progress.
  ::setpgid(0, 0);
  if (::getppid() != plan.parent) ::_exit(k_exec_failed);
  for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const rlimit no_core{0, 0};
  if ((plan.limit_address_space && ::setrlimit(RLIMIT_AS, &plan.address_space) != 0) ||
      ::setrlimit(RLIMIT_CPU, &plan.cpu) != 0 || ::setrlimit(RLIMIT_CORE, &no_core) != 0)
    ::_exit(k_setup_failed);
  if (::dup2(plan.requests, STDIN_FILENO) < 0 || ::dup2(plan.requests, STDOUT_FILENO) < 0 ||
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

// vfork rather than fork: fork copies the page tables of every mapping of
// the program, tens of milliseconds for a large one; vfork lends the child
// this thread's memory until exec, at a cost that does not grow with the
// program.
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

// The plan's limits and inherited parts; the caller adds the helper and the
// descriptors.
ChildPlan limited_plan(const RawRenderLimits& limits, unsigned renders_per_helper) {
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
  // The helper sets the soft limit before each file, from what it has used
  // so far; the hard one bounds its whole life.
  ::getrlimit(RLIMIT_CPU, &current);
  const rlim_t life = rlim_t{limits.cpu_seconds + 1} * (renders_per_helper + 1);
  plan.cpu = {within_hard(limits.cpu_seconds, current.rlim_max), within_hard(life, current.rlim_max)};
  return plan;
}

std::string seconds_arg(std::int64_t seconds) { return std::to_string(std::max<std::int64_t>(seconds, 1)); }

}  // namespace

base::Result<RawHelperProcess, std::string> start_raw_helper(const std::filesystem::path& helper,
                                                             const RawRenderLimits& limits) {
  if (::access(helper.c_str(), X_OK) != 0)
    return base::fail("the RAW render helper is missing at " + base::display_path(helper));
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return base::fail("cannot make a socket: " + errno_text(errno));
  base::UniqueFd ours = above_standard_streams(base::UniqueFd(pair[0]));
  base::UniqueFd theirs = above_standard_streams(base::UniqueFd(pair[1]));
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) return base::fail("cannot make a pipe: " + errno_text(errno));
  base::UniqueFd messages = above_standard_streams(base::UniqueFd(pipe[0]));
  base::UniqueFd messages_in = above_standard_streams(base::UniqueFd(pipe[1]));
  if (!ours || !theirs || !messages || !messages_in) return base::fail("cannot make a pipe: " + errno_text(errno));
  ::setsockopt(theirs.get(), SOL_SOCKET, SO_SNDBUF, &k_socket_bytes, sizeof k_socket_bytes);
  ::setsockopt(ours.get(), SOL_SOCKET, SO_RCVBUF, &k_socket_bytes, sizeof k_socket_bytes);
  // This side never blocks on a read: poll and the deadline decide.
  set_nonblocking(ours.get());
  set_nonblocking(messages.get());

  const std::string cpu = seconds_arg(limits.cpu_seconds);
  const std::string wall =
      seconds_arg(std::chrono::ceil<std::chrono::seconds>(limits.wall_time).count());
  const std::string idle = seconds_arg(limits.idle_time.count());
  const std::array<char*, 5> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(cpu.c_str()),
                                     const_cast<char*>(wall.c_str()), const_cast<char*>(idle.c_str()), nullptr};
  constexpr unsigned k_lifetime_renders = 64;
  ChildPlan plan = limited_plan(limits, k_lifetime_renders);
  plan.helper = helper.c_str();
  plan.argv = argv.data();
  plan.requests = theirs.get();
  plan.messages = messages_in.get();
  const pid_t pid = start_child(plan);
  if (pid < 0) return base::fail("cannot start the RAW render helper: " + errno_text(errno));
  // Also from this side: whichever runs first, the group exists before any
  // kill is aimed at it.
  ::setpgid(pid, pid);
  RawHelperProcess process;
  process.pid = pid;
  process.socket = std::move(ours);
  process.messages = std::move(messages);
  return process;
}

RawHelperEnding end_raw_helper(RawHelperProcess& helper, Clock::time_point deadline) {
  RawHelperEnding ending;
  if (helper.pid <= 0) return ending;
  // Polls readable once the child has ended (glibc's own wrapper lacks C
  // linkage in this release).
  const base::UniqueFd exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, helper.pid, 0)));
  bool exited = false;
  for (;;) {
    siginfo_t info{};
    // WNOWAIT leaves the child a zombie, so its process group id cannot be
    // taken by a new process before the kill below. ECHILD: a program that
    // ignores SIGCHLD has it reaped already.
    const int rc = ::waitid(P_PID, static_cast<id_t>(helper.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    if ((rc == 0 && info.si_pid == helper.pid) || (rc < 0 && errno == ECHILD)) {
      exited = true;
      break;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      ending.timed_out = true;
      break;
    }
    // Without a process descriptor the exit is noticed by asking often.
    const auto wait = exit_watch ? left : std::min(left, std::chrono::milliseconds(5));
    pollfd watch{exit_watch ? exit_watch.get() : -1, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(std::min<std::int64_t>(wait.count(), 60'000))) < 0 && errno != EINTR) {
      ending.wait_error = errno;
      break;
    }
  }
  // Anything it left behind goes with it.
  ::kill(-helper.pid, SIGKILL);
  if (!exited) ::kill(helper.pid, SIGKILL);
  while (::waitpid(helper.pid, &ending.status, 0) < 0 && errno == EINTR) {
  }
  helper.pid = -1;
  return ending;
}

}  // namespace platform::linux
