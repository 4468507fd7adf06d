#include "logging/panic_hook.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/utf8.hpp"
#include "error_redaction/home.hpp"
#include "logging/facility.hpp"
#include "logging/log.hpp"

namespace logging::panic_hook {
namespace {

constexpr std::string_view k_target = "panic";
// Frames beyond this are rare in a real failure and would only bury the top.
constexpr int k_max_frames = 128;
constexpr std::string_view k_terminate_without_exception =
    "std::terminate called without an active exception";

struct FatalSignal {
  int number;
  const char* payload;
};
constexpr FatalSignal k_fatal_signals[] = {
    {SIGSEGV, "fatal signal SIGSEGV"}, {SIGBUS, "fatal signal SIGBUS"},
    {SIGFPE, "fatal signal SIGFPE"},   {SIGILL, "fatal signal SIGILL"},
    {SIGABRT, "fatal signal SIGABRT"},
};
constexpr std::size_t k_signal_count = std::size(k_fatal_signals);

// Set once by install(), before any handler can run, and only read after.
struct sigaction g_previous_actions[k_signal_count];
std::terminate_handler g_previous_terminate = nullptr;
char g_program_name[16];  // the process's name at install, for the signal path

// A fatal panic is reported once: terminate ends in abort(), whose SIGABRT
// must not become a second report.
std::atomic<bool> g_fatal_reported{false};

bool is_main_thread() noexcept { return syscall(SYS_gettid) == getpid(); }

std::string program_name() {
  std::ifstream in("/proc/self/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

bool backtrace_enabled() {
  static const bool on = backtrace_switch_on(std::getenv("LUMENFOLD_BACKTRACE"));
  return on;
}

std::string location_text(const PanicLocation& location) {
  return error_redaction::redact_user_path(std::filesystem::path(location.file)) + ":" +
         std::to_string(location.line) + ":" + std::to_string(location.column);
}

// `text` is valid UTF-8: every byte that does not continue a sequence starts
// one scalar value.
std::string cut_payload(std::string text) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == k_max_payload_chars) {
      text.resize(i);
      text.append(k_truncated_marker);
      return text;
    }
    ++chars;
  }
  return text;
}

// Without the hook a panic would end up on standard error, unformatted.
void default_report(const PanicInfo& info, const std::string& thread) {
  const std::string line = "panic on thread '" + thread + "' at " + info.location.file + ":" +
                           std::to_string(info.location.line) + ":" +
                           std::to_string(info.location.column) + ": " +
                           info.payload.value_or(std::string(k_non_string_payload)) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

[[gnu::noinline]] std::string capture_backtrace() {
  void* frames[k_max_frames];
  const int count = ::backtrace(frames, k_max_frames);
  char** symbols = ::backtrace_symbols(frames, count);
  std::string text;
  // Frame 0 is this function: the report starts at its caller.
  for (int i = 1; i < count; ++i) {
    if (!text.empty()) text += '\n';
    text += "  " + std::to_string(i - 1) + ": " +
            (symbols != nullptr ? base::utf8_lossy(symbols[i]) : std::string("??"));
  }
  std::free(symbols);
  return text;
}

[[noreturn]] void on_terminate() noexcept {
  if (logging::active()) {
    if (!g_fatal_reported.exchange(true)) {  // else another thread is already reporting its end
      PanicInfo info;
      info.location.file = std::string(k_unknown_file);
      info.payload = std::current_exception() ? current_exception_text()
                                              : std::optional<std::string>(k_terminate_without_exception);
      report(info);
    }
    std::abort();
  }
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

// --- The fatal-signal path: only async-signal-safe calls from here on. ---

struct LineBuffer {
  char data[512];
  std::size_t size = 0;

  // Keeps the last byte free for the line feed.
  void append(std::string_view text) noexcept {
    const std::size_t n = std::min(text.size(), sizeof data - 1 - size);
    std::memcpy(data + size, text.data(), n);
    size += n;
  }
  void end_line() noexcept { data[size++] = '\n'; }
};

void write_all(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void write_signal_report(const FatalSignal& signal) noexcept {
  const logging::CrashOutputs* outputs = logging::crash_outputs();
  if (outputs == nullptr) return;

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char stamp[23];
  detail::write_stamp(now.tv_sec, stamp);

  char name[17] = {};
  const char* thread = "main";
  if (!is_main_thread()) {
    prctl(PR_GET_NAME, name, 0, 0, 0);
    thread = name[0] == '\0' || std::strcmp(name, g_program_name) == 0 ? "<unnamed>" : name;
  }

  LineBuffer line;
  line.append(stamp);
  line.append("[panic][ERROR] ");
  line.append(k_core_word);
  line.append(" panic on thread '");
  line.append(thread);
  line.append("' at ");
  line.append(k_unknown_file);
  line.append(":0:0: ");
  line.append(signal.payload);
  line.end_line();

  if (outputs->to_stdout) write_all(STDOUT_FILENO, line.data, line.size);
  if (outputs->file_path != nullptr) {
    const int fd = ::open(outputs->file_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      write_all(fd, line.data, line.size);
      ::close(fd);
    }
  }
}

void on_fatal_signal(int number, siginfo_t*, void*) {
  const int saved_errno = errno;
  std::size_t index = 0;
  while (index < k_signal_count && k_fatal_signals[index].number != number) ++index;
  if (index == k_signal_count) return;

  if (logging::active() && !g_fatal_reported.exchange(true)) write_signal_report(k_fatal_signals[index]);

  // Hand the signal to what was there before; an ignored fault would only
  // fault again, so that becomes the default action.
  struct sigaction previous = g_previous_actions[index];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  sigaction(number, &previous, nullptr);
  // Blocked while this handler runs: it arrives, under the previous action,
  // as soon as the handler returns.
  raise(number);
  errno = saved_errno;
}

}  // namespace

std::optional<std::string> current_exception_text() {
  if (!std::current_exception()) return std::nullopt;
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    if (s != nullptr) return std::string(s);
  } catch (...) {
  }
  return std::nullopt;
}

PanicLocation PanicLocation::from(const std::source_location& where) {
  return PanicLocation{where.file_name(), where.line(), where.column()};
}

bool backtrace_switch_on(const char* value) noexcept {
  return value != nullptr && std::strcmp(value, "0") != 0;
}

std::string current_thread_name() {
  if (is_main_thread()) return "main";
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') return "<unnamed>";
  if (name == program_name()) return "<unnamed>";
  return base::utf8_lossy(name);
}

void report(const PanicInfo& info) noexcept {
  try {
    const std::string thread = current_thread_name();
    if (!logging::active()) {
      default_report(info, thread);
      return;
    }
    const auto& forms = error_redaction::home_forms();
    const std::string payload = cut_payload(error_redaction::redact_forms(
        info.payload ? base::utf8_lossy(*info.payload) : std::string(k_non_string_payload), forms));
    logging::write(logging::Level::Error, k_target,
                   std::string(k_core_word) + " panic on thread '" + thread + "' at " +
                       location_text(info.location) + ": " + payload);
    if (backtrace_enabled()) {
      logging::write(logging::Level::Warn, k_target,
                     std::string(k_core_word) + " panic backtrace:\n" +
                         error_redaction::redact_forms(capture_backtrace(), forms));
    }
    logging::flush();
  } catch (...) {
    // A report that cannot be made (out of memory) must not add a second failure.
  }
}

void report_current_exception(std::source_location where) noexcept {
  try {
    report(PanicInfo{current_exception_text(), PanicLocation::from(where)});
  } catch (...) {
  }
}

namespace {

// Enough for the report: it formats into fixed buffers on this stack, and the
// backtrace walk needs a few pages of its own.
constexpr std::size_t k_alternate_stack_bytes = 128 * 1024;

class AlternateSignalStack {
 public:
  AlternateSignalStack() noexcept {
    void* memory = ::mmap(nullptr, k_alternate_stack_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = k_alternate_stack_bytes;
    if (::sigaltstack(&stack, nullptr) != 0) {
      ::munmap(memory, k_alternate_stack_bytes);
      return;
    }
    memory_ = memory;
  }
  ~AlternateSignalStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, k_alternate_stack_bytes);
  }
  AlternateSignalStack(const AlternateSignalStack&) = delete;
  AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

 private:
  void* memory_ = nullptr;
};

}  // namespace

void use_alternate_signal_stack() noexcept {
  thread_local const AlternateSignalStack stack;
  (void)stack;
}

void install() {
  use_alternate_signal_stack();
  static std::once_flag once;
  std::call_once(once, [] {
    const std::string name = program_name();
    std::strncpy(g_program_name, name.c_str(), sizeof g_program_name - 1);
    backtrace_enabled();  // read the switch now, not inside a failing process
    void* warm_up[1];
    ::backtrace(warm_up, 1);  // the first call loads the unwinder, which allocates

    g_previous_terminate = std::set_terminate(on_terminate);

    struct sigaction action{};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < k_signal_count; ++i)
      sigaction(k_fatal_signals[i].number, &action, &g_previous_actions[i]);
  });
}

namespace detail {

void write_stamp(std::int64_t unix_seconds, char (&out)[23]) noexcept {
  // Days to civil date (proleptic Gregorian), eras of 400 years.
  std::int64_t days = unix_seconds / 86400;
  std::int64_t secs = unix_seconds % 86400;
  if (secs < 0) {
    secs += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);

  auto put = [](char* at, std::int64_t value, int width) {
    if (value < 0) value = 0;
    for (int i = width - 1; i >= 0; --i) {
      at[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  };
  std::memcpy(out, "[0000-00-00][00:00:00]", 23);
  put(out + 1, year, 4);
  put(out + 6, month, 2);
  put(out + 9, day, 2);
  put(out + 13, secs / 3600, 2);
  put(out + 16, secs / 60 % 60, 2);
  put(out + 19, secs % 60, 2);
}

}  // namespace detail

}  // namespace logging::panic_hook
