/*
 * Finds a program on a search path, and runs a program to its end while collecting its output. A
 * run opens /dev/null and two pipes, spawns the child with them as its standard streams, closes
 * the parent's write ends, drains both pipes and only then reaps the child. That order matters:
 * waiting first could hang on a child blocked by a full pipe.
 */
#include "platform/linux/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "base/unique_fd.hpp"

extern char** environ;

namespace platform::linux {
namespace {

namespace fs = std::filesystem;

std::error_code last_error() { return {errno, std::generic_category()}; }

// The regular-file test is needed because X_OK also succeeds for a folder that may be searched.
// stat follows symbolic links, so a link to a program counts.
bool is_executable_file(const fs::path& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

struct Pipe {
  base::UniqueFd read;
  base::UniqueFd write;
};

base::Result<Pipe, std::error_code> make_pipe() {
  int fds[2];
  // Close-on-exec keeps these descriptors out of spawned programs. The child still gets its
  // streams, since the copies dup2 makes do not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return base::fail(last_error());
  return Pipe{base::UniqueFd(fds[0]), base::UniqueFd(fds[1])};
}

// Reads both streams until the program has closed them.
void drain(int out_fd, int err_fd, std::size_t cap, ProgramEnding& ending) {
  std::array<pollfd, 2> watched{pollfd{out_fd, POLLIN, 0}, pollfd{err_fd, POLLIN, 0}};
  std::array<std::string*, 2> sinks{&ending.standard_output, &ending.standard_error};
  std::array<char, 4096> buffer{};
  int open_streams = 2;
  while (open_streams > 0) {
    // Both pipes are watched together, because reading one to its end first could leave the child
    // stuck writing to the other.
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t n = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero is the end of the stream. A read error other than the two above also ends it, so the
      // loop cannot spin on a broken descriptor.
      if (n <= 0) {
        watched[i].fd = -1;  // poll skips negative descriptors
        --open_streams;
        continue;
      }
      auto& sink = *sinks[i];
      // With a cap of 5000, full reads of 4096 store 4096 bytes, then 904, then nothing, but
      // reading goes on to keep the pipe empty.
      if (sink.size() < cap) sink.append(buffer.data(), std::min(static_cast<std::size_t>(n), cap - sink.size()));
    }
  }
}

}  // namespace

std::optional<fs::path> find_on_search_path(std::string_view name, std::string_view search_path) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string_view::npos) return fs::path(name);
  for (;;) {
    // For "/usr/bin::/bin" the folders tried are /usr/bin, the current one and /bin. An empty
    // search path still tries the current folder once.
    const auto end = search_path.find(':');
    const auto folder = search_path.substr(0, end);
    const auto candidate = (folder.empty() ? fs::path(".") : fs::path(folder)) / name;
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    search_path.remove_prefix(end + 1);
  }
}

base::Result<ProgramEnding, std::error_code> run_program(const fs::path& program,
                                                         const std::vector<std::string>& arguments,
                                                         std::size_t max_capture_bytes) {
  const base::UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!nothing) return base::fail(last_error());
  auto made_out = make_pipe();
  if (!made_out) return base::fail(made_out.error());
  auto made_err = make_pipe();
  if (!made_err) return base::fail(made_err.error());
  Pipe out = std::move(made_out).value();
  Pipe err = std::move(made_err).value();

  std::vector<std::string> argv_text{program.string()};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_text is complete, since a later insertion could move the
  // strings and leave them dangling.
  for (auto& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, nothing.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return base::fail(std::error_code(spawned, std::generic_category()));

  // Only the child may hold the write ends, or the reads below never end.
  out.write.reset();
  err.write.reset();
  ProgramEnding ending;
  drain(out.read.get(), err.read.get(), max_capture_bytes, ending);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::fail(last_error());
  }
  ending.wait_status = status;
  // A child killed by a signal has no exit status, so WIFEXITED is tested first. A non-zero exit
  // is still a returned ending, not an error.
  ending.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ending;
}

}  // namespace platform::linux
