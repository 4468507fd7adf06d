/*
 * Decides by a file lock whether this process is the first for its folder. The holder listens on a
 * Unix socket and serves it on its own thread; another process connects, sends its launch as JSON,
 * shuts its writing side and waits for "ok\n". The end of the stream marks the end of a message,
 * so no length is sent. The folder from `instance_dir` is meant to be passed to `acquire`, and
 * destroying the resulting Primary stops the thread before the socket is removed.
 */
#include "platform/gtk/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/unique_fd.hpp"
#include "logging/log.hpp"

namespace platform::gtk::single_instance {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view k_target = "single_instance";
// A launch message is a few paths and a link; anything near this is not ours.
constexpr std::size_t k_max_message_bytes = 1 << 20;
// The first instance may hold the lock a moment before its socket listens.
constexpr auto k_connect_patience = std::chrono::seconds(5);
constexpr int k_io_timeout_ms = 5000;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

base::Result<sockaddr_un, std::string> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const auto text = path.string();
  // The terminating zero must fit as well: with the 108 bytes Linux gives sun_path, 107 characters
  // pass and 108 are refused.
  if (text.size() >= sizeof(address.sun_path)) return base::fail("socket path too long: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

// True also when poll reports only a hang-up or an error; the read or send that follows then finds
// out which. A time-out and a failed poll both give false.
bool wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeout_ms);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// Reads until the peer shuts its side, within the size cap and time limit.
std::optional<std::string> read_all(int fd) {
  std::string data;
  char buffer[4096];
  // One deadline covers the whole message, so a peer that sends a byte now and then cannot hold
  // the thread past it. In `write_all` the limit applies to each wait instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(k_io_timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_for(fd, POLLIN, static_cast<int>(left.count()))) return std::nullopt;
    const auto n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
    // Tested after each append, so the text can exceed the cap by at most one buffer before it is
    // dropped.
    if (data.size() > k_max_message_bytes) return std::nullopt;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    if (!wait_for(fd, POLLOUT, k_io_timeout_ms)) return false;
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE would
    // end the process. A send may take only part of the data, hence the loop.
    const auto n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<Launch> parse_launch(const std::string& text) {
  // With exceptions off, bad JSON yields a discarded value, which is no object and so fails the
  // next test.
  const auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto args = json.find("args");
  const auto cwd = json.find("cwd");
  if (args == json.end() || !args->is_array() || cwd == json.end() || !cwd->is_string()) return std::nullopt;
  Launch launch;
  for (const auto& arg : *args) {
    if (!arg.is_string()) return std::nullopt;
    launch.args.push_back(arg.get<std::string>());
  }
  launch.cwd = cwd->get<std::string>();
  return launch;
}

std::string launch_message(const Launch& launch) {
  nlohmann::json json;
  json["args"] = launch.args;
  json["cwd"] = launch.cwd;
  // A launch argument need not be UTF-8; it is passed on with the bad bytes
  // replaced rather than refused.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel records these credentials when the connection is made, so they do not depend on
  // what the peer sends.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::getuid();
}

}  // namespace

// `acquire` fills in what `serve` uses before it starts the thread, so these fields need no lock.
struct Primary::State {
  base::UniqueFd lock;
  base::UniqueFd listener;
  base::UniqueFd wake_read;
  base::UniqueFd wake_write;
  fs::path socket_path;
  OnLaunch on_launch;
  std::thread thread;

  void serve() {
    for (;;) {
      pollfd fds[2] = {{listener.get(), POLLIN, 0}, {wake_read.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        LF_WARN(k_target, errno_text("listening for later launches stopped"));
        return;
      }
      // Looked at before the listener, so a stop wins over waiting clients. While a client is
      // being read or `on_launch` runs, the stop has to wait for the loop to come round.
      if (fds[1].revents != 0) return;
      base::UniqueFd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!client) continue;
      if (!peer_is_this_user(client.get())) continue;
      const auto text = read_all(client.get());
      const auto launch = text ? parse_launch(*text) : std::nullopt;
      if (!launch) {
        LF_WARN(k_target, "ignoring a malformed launch message");
        continue;
      }
      (void)write_all(client.get(), "ok\n");
      // The sender gets its reply and is let go before the callback, so a slow `on_launch` does
      // not delay it. The reply confirms a well-formed message, not that the callback has run.
      client.reset();
      on_launch(*launch);
    }
  }
};

Primary::Primary(std::unique_ptr<State> state) : state_(std::move(state)) {}

Primary::~Primary() {
  // The byte makes the pipe readable and so ends `serve`. The join waits for that, which means a
  // Primary must not be destroyed from within `on_launch`: the thread would be joining itself.
  const char byte = 1;
  (void)!::write(state_->wake_write.get(), &byte, 1);
  if (state_->thread.joinable()) state_->thread.join();
  std::error_code ec;
  // The state still holds the lock here, so the socket removed cannot be one that a next instance
  // has just bound.
  fs::remove(state_->socket_path, ec);
}

base::Result<fs::path, std::string> instance_dir(const std::string& identifier) {
  fs::path dir;
  // A relative value counts as unset. The fallback adds the user id because the temporary folder
  // may be shared: "app" for user 1000 becomes "app-1000".
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && fs::path(runtime).is_absolute())
    dir = fs::path(runtime) / identifier;
  else
    dir = fs::temp_directory_path() / (identifier + "-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return base::fail(errno_text("cannot create " + dir.string()));
  // In a shared temporary folder someone else may have made it first.
  struct stat info {};
  // lstat does not follow a symbolic link, so a link fails the folder test below. Of the modes,
  // 0700 & 0077 is 0 and passes, while 0755 leaves 0055 and is refused.
  if (::lstat(dir.c_str(), &info) != 0) return base::fail(errno_text("cannot inspect " + dir.string()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 0077) != 0)
    return base::fail("refusing " + dir.string() + ": not a private folder of this user");
  return dir;
}

base::Result<Acquired, std::string> acquire(const fs::path& dir, const Launch& self, OnLaunch on_launch) {
  const auto lock_path = dir / "instance.lock";
  const auto socket_path = dir / "instance.sock";
  const auto address = socket_address(socket_path);
  if (!address) return base::fail(address.error());

  // A flock belongs to the open file, so a child program inheriting the descriptor could keep the
  // lock after this process ends; O_CLOEXEC prevents that.
  base::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!lock) return base::fail(errno_text("cannot open " + lock_path.string()));

  // Only the lock counts, not the file's existence, so a lock file left by an ended process does
  // no harm.
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    auto state = std::make_unique<Primary::State>();
    state->lock = std::move(lock);
    state->socket_path = socket_path;
    state->on_launch = std::move(on_launch);
    ::unlink(socket_path.c_str());  // left by an instance that ended without cleaning up
    state->listener.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!state->listener) return base::fail(errno_text("cannot create a socket"));
    if (::bind(state->listener.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) != 0)
      return base::fail(errno_text("cannot bind " + socket_path.string()));
    if (::listen(state->listener.get(), 8) != 0) return base::fail(errno_text("cannot listen"));
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return base::fail(errno_text("cannot create a pipe"));
    state->wake_read.reset(pipe_fds[0]);
    state->wake_write.reset(pipe_fds[1]);
    // The thread's pointer stays valid because moving the unique_ptr does not move the State.
    // Starting the thread comes after every step that can return an error, as destroying a State
    // with a joinable thread would terminate the program.
    auto* raw = state.get();
    state->thread = std::thread([raw] { raw->serve(); });
    return Acquired(std::make_unique<Primary>(std::move(state)));
  }
  if (errno != EWOULDBLOCK) return base::fail(errno_text("cannot lock " + lock_path.string()));

  const auto deadline = std::chrono::steady_clock::now() + k_connect_patience;
  for (;;) {
    base::UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!client) return base::fail(errno_text("cannot create a socket"));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&address.value()), sizeof(sockaddr_un)) == 0) {
      // Without the shutdown the other side would never see the end of the message and would drop
      // it at its time limit.
      if (!write_all(client.get(), launch_message(self)) || ::shutdown(client.get(), SHUT_WR) != 0)
        return base::fail(errno_text("cannot hand the launch to the running instance"));
      const auto reply = read_all(client.get());
      if (!reply || *reply != "ok\n") return base::fail("the running instance did not confirm the launch");
      return Acquired(HandedOver{});
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return base::fail(errno_text("the running instance does not answer on " + socket_path.string()));
    // Only a failed connect is retried, with a new socket each time; once connected, any failure
    // is final.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace platform::gtk::single_instance
