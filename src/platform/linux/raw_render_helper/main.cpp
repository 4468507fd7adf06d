// The RAW render helper: renders the RAW file on its standard input with
// LibRaw and writes its answer, a fixed header then the pixels or the reason
// it failed, to its standard output. The program starts one per file, with
// resource limits, so that a crash, a hang or a wild write in LibRaw ends
// with this process.
//
//   lumenfold-raw-render MAX_PIXEL_SIZE < file.raw > answer
#include <dirent.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/raw_render_helper/libraw_render.hpp"
#include "platform/linux/raw_render_helper/render_answer.hpp"

namespace {

namespace rr = platform::linux::raw_render;

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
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
// the tests set the variable. Returns false when `mode` names none.
bool misbehave(std::string_view mode, std::uint32_t max_pixel_size) {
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
  } else {
    return false;
  }
  return true;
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

}  // namespace

int main(int argc, char** argv) {
  // Blocks that LibRaw allocates and then never fills (a decoder that stops
  // early) must not carry earlier contents into an image: glibc now hands
  // out every block zeroed. Blocks up to 32 MiB are then reused from the
  // heap, already mapped, rather than mapped afresh each time: zeroing a
  // page already touched costs far less than faulting in a new one.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
  ::mallopt(M_PERTURB, 0xff);
  // No core file of a render, whatever the system's settings say.
  ::prctl(PR_SET_DUMPABLE, 0);

  std::uint32_t max_pixel_size = 0;
  const std::string_view arg = argc == 2 ? argv[1] : "";
  const auto parsed = std::from_chars(arg.data(), arg.data() + arg.size(), max_pixel_size);
  if (arg.empty() || parsed.ec != std::errc() || parsed.ptr != arg.data() + arg.size()) {
    std::fputs("usage: lumenfold-raw-render MAX_PIXEL_SIZE < file > answer\n", stderr);
    return 2;
  }

  if (const char* mode = std::getenv("LF_RAW_RENDER_TEST_MODE"); mode != nullptr && *mode != '\0') {
    if (std::string_view(mode) == "noisy") {
      chatter();
    } else if (misbehave(mode, max_pixel_size)) {
      return 0;
    }
  }
  return answer(rr::render_fd(STDIN_FILENO, max_pixel_size)) ? 0 : 1;
}
