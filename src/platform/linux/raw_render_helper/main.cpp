// The RAW render helper: renders RAW files with LibRaw, one per request, for
// as long as the program keeps it. A request arrives on its standard input,
// a Unix socket, with the file's open descriptor beside it; the answer, a
// fixed header then the pixels or the reason the file could not be rendered,
// goes back on the same socket (its standard output). The program keeps a
// few of these under resource limits, so that a crash, a hang or a wild write
// in LibRaw ends with this process and costs one file.
//
//   lumenfold-raw-render CPU_SECONDS WALL_SECONDS IDLE_SECONDS
//
// CPU_SECONDS and WALL_SECONDS bound each render; after IDLE_SECONDS without
// a request, or when the program closes the socket, the helper exits.
#include <dirent.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/raw_render_helper/libraw_render.hpp"
#include "platform/linux/raw_render_helper/render_answer.hpp"
#include "platform/linux/raw_render_helper/render_request.hpp"

namespace {

namespace rr = platform::linux::raw_render;

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    // A send on the socket rather than a write: a program that has gone
    // away ends this helper with an error, not with SIGPIPE's report.
    const ssize_t n = fd == STDOUT_FILENO ? ::send(fd, p, size, MSG_NOSIGNAL) : ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_header(const rr::AnswerHeader& header) {
  const auto bytes = rr::encode_header(header);
  return write_all(STDOUT_FILENO, bytes.data(), bytes.size());
}

bool answer_failure(std::string reason) {
  if (reason.size() > rr::k_max_reason_bytes) reason.resize(rr::k_max_reason_bytes);
  return write_header({rr::AnswerStatus::Failed, 0, 0, reason.size()}) &&
         write_all(STDOUT_FILENO, reason.data(), reason.size());
}

bool answer(const base::Result<platform::RenderedRaw, std::string>& result) {
  if (!result) return answer_failure(result.error());
  const auto& image = result.value();
  return write_header({rr::AnswerStatus::Rendered, image.width, image.height, image.rgb.size()}) &&
         write_all(STDOUT_FILENO, image.rgb.data(), image.rgb.size());
}

// Misbehaviour on request, so that the tests can show what the program does
// when a render crashes, hangs, overruns a limit or answers nonsense. Only
// the tests set the variable.
bool is_misbehaviour(std::string_view mode) {
  for (const std::string_view known :
       {"crash", "hang", "spin", "balloon", "garbage", "oversize", "short", "long", "descriptors", "exit"})
    if (mode == known) return true;
  return false;
}

void misbehave(std::string_view mode, std::uint32_t max_pixel_size) {
  if (mode == "crash") {
    // As a wild write ends in a release build: no sanitizer's handler turning
    // the signal into an exit status.
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
  } else if (mode == "hang") {
    for (;;) ::pause();
  } else if (mode == "spin") {
    volatile std::uint64_t turns = 0;
    for (;;) turns = turns + 1;
  } else if (mode == "balloon") {
    // Address space, not memory: nothing is touched, so without the limit
    // this would end at the cap rather than at the machine's memory.
    constexpr std::size_t k_chunk = 64u << 20;
    constexpr std::size_t k_cap = std::size_t{64} << 30;
    std::size_t total = 0;
    constexpr int k_flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    while (total < k_cap && ::mmap(nullptr, k_chunk, PROT_READ | PROT_WRITE, k_flags, -1, 0) != MAP_FAILED)
      total += k_chunk;
    const bool stopped = total < k_cap;
    answer_failure(stopped ? "out of memory" : "address space was not limited");
  } else if (mode == "garbage") {
    const std::string_view text = "this is not an answer, and it goes on for a while";
    write_all(STDOUT_FILENO, text.data(), text.size());
  } else if (mode == "oversize") {
    const std::uint32_t width = max_pixel_size * 2 + 1;
    write_header({rr::AnswerStatus::Rendered, width, 1, std::uint64_t{width} * 3});
  } else if (mode == "short") {
    write_header({rr::AnswerStatus::Rendered, 2, 2, 12});
    write_all(STDOUT_FILENO, "12345", 5);
  } else if (mode == "long") {
    const std::string bytes(12 + 100, '\x7f');
    write_header({rr::AnswerStatus::Rendered, 2, 2, 12});
    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
  } else if (mode == "descriptors") {
    std::string open_fds = "open descriptors:";
    if (DIR* dir = ::opendir("/proc/self/fd")) {
      std::vector<int> fds;
      while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != ::dirfd(dir))
          fds.push_back(std::atoi(entry->d_name));
      ::closedir(dir);
      std::sort(fds.begin(), fds.end());
      for (const int fd : fds) open_fds += " " + std::to_string(fd);
    }
    answer_failure(open_fds);
  } else if (mode == "exit") {
    std::_Exit(3);
  }
}

// Writes far more than the parent keeps, naming the user's home the way a
// library's message about a file would.
void chatter() {
  const char* home = std::getenv("HOME");
  const std::string line =
      "LibRaw: cannot read " + std::string(home ? home : "/home/someone") + "/Pictures/IMG_0001.CR3\n";
  for (std::size_t written = 0; written < (64u << 10); written += line.size())
    if (!write_all(STDERR_FILENO, line.data(), line.size())) break;
}

struct Limits {
  std::uint32_t cpu_seconds = 0;
  std::uint32_t wall_seconds = 0;
  std::uint32_t idle_seconds = 0;
};

bool parse_seconds(std::string_view text, std::uint32_t& out) {
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && out > 0;
}

// This render's CPU time, counted from what the helper has used so far: the
// limit is the process's, and the process serves many files.
void limit_cpu_for_one_render(std::uint32_t seconds) {
  rusage usage{};
  rlimit limit{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0 || ::getrlimit(RLIMIT_CPU, &limit) != 0) return;
  const auto used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  rlim_t soft = used + seconds;
  if (limit.rlim_max != RLIM_INFINITY) soft = std::min(soft, limit.rlim_max);
  limit.rlim_cur = soft;
  ::setrlimit(RLIMIT_CPU, &limit);
}

enum class Next { Request, Idle, Closed, Broken };

// Waits for the next request and takes it with its file's descriptor.
Next next_request(std::uint32_t idle_seconds, rr::RenderRequest& request, int& file) {
  pollfd watch{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&watch, 1, static_cast<int>(std::min<std::uint64_t>(idle_seconds * 1000ull, 1u << 30)));
  if (ready == 0) return Next::Idle;
  if (ready < 0) return errno == EINTR ? next_request(idle_seconds, request, file) : Next::Broken;
  std::array<std::uint8_t, rr::k_request_size> bytes{};
  iovec data{bytes.data(), bytes.size()};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int) * 4)> control{};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control.data();
  message.msg_controllen = control.size();
  ssize_t got = 0;
  do {
    got = ::recvmsg(STDIN_FILENO, &message, MSG_CMSG_CLOEXEC | MSG_WAITALL);
  } while (got < 0 && errno == EINTR);
  if (got == 0) return Next::Closed;
  // Every descriptor that came along is taken, so none lingers into the
  // next render; exactly one is expected.
  std::vector<int> received;
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      received.push_back(fd);
    }
  }
  const auto decoded = got == static_cast<ssize_t>(bytes.size()) ? rr::decode_request(bytes) : std::nullopt;
  if (!decoded || received.size() != 1 || (message.msg_flags & MSG_CTRUNC) != 0) {
    for (const int fd : received) ::close(fd);
    return Next::Broken;
  }
  request = *decoded;
  file = received.front();
  return Next::Request;
}

// Answers requests until the program closes the socket or none comes for a
// while. Returns the process's exit status.
int serve(const Limits& limits, std::string_view test_mode) {
  for (;;) {
    rr::RenderRequest request;
    int file = -1;
    switch (next_request(limits.idle_seconds, request, file)) {
      case Next::Request: break;
      case Next::Idle:
      case Next::Closed: return 0;
      case Next::Broken: return 2;
    }
    limit_cpu_for_one_render(limits.cpu_seconds);
    // Ends a render that outlives the program's own deadline, should the
    // program no longer be there to end it.
    ::alarm(limits.wall_seconds + 5);
    if (test_mode == "noisy") chatter();
    if (is_misbehaviour(test_mode)) {
      ::close(file);
      misbehave(test_mode, request.max_pixel_size);
      return 0;
    } else {
      const auto result = rr::render_fd(file, request.max_pixel_size);
      ::close(file);
      if (!answer(result)) return 1;
    }
    ::alarm(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Blocks that LibRaw allocates and then never fills (a decoder that stops
  // early) must not carry contents of an earlier file into an image: glibc
  // now hands out every block zeroed. Blocks up to 32 MiB are then reused
  // from the heap, already mapped, rather than mapped afresh each time:
  // zeroing a page already touched costs far less than faulting in a new one.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_PERTURB, 0xff);
  // No core file of a render, whatever the system's settings say.
  ::prctl(PR_SET_DUMPABLE, 0);

  Limits limits;
  if (argc != 4 || !parse_seconds(argv[1], limits.cpu_seconds) || !parse_seconds(argv[2], limits.wall_seconds) ||
      !parse_seconds(argv[3], limits.idle_seconds)) {
    std::fputs("usage: lumenfold-raw-render CPU_SECONDS WALL_SECONDS IDLE_SECONDS (requests on standard input)\n",
               stderr);
    return 2;
  }
  const char* mode = std::getenv("LF_RAW_RENDER_TEST_MODE");
  return serve(limits, mode ? mode : "");
}
