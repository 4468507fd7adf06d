#pragma once
// The harness run as the interface would drive the core: `lf_invoke
// --session` started with pipes, one script line sent at a time, its answers
// and events read back as they come. Standard error goes to a file, so that
// a test can search the log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace publish_test {

class HarnessSession {
 public:
  using Json = nlohmann::json;

  /// Starts `argv` (the program first) with its standard error in `stderr_file`.
  HarnessSession(const std::vector<std::string>& argv, const std::filesystem::path& stderr_file) {
    ::signal(SIGPIPE, SIG_IGN);  // a harness that died fails its write, not this process
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }

  ~HarnessSession() {
    if (pid_ > 0) kill();
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
  }
  HarnessSession(const HarnessSession&) = delete;
  HarnessSession& operator=(const HarnessSession&) = delete;

  /// Sends one script line.
  void send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(to_child_, text.data() + done, text.size() - done);
      if (n <= 0) {
        ADD_FAILURE() << "the harness no longer reads its input";
        return;
      }
      done += static_cast<std::size_t>(n);
    }
  }

  /// The next line of standard output, or none at its end or after `limit`.
  std::optional<std::string> next_line(std::chrono::milliseconds limit = std::chrono::seconds(180)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (const auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        lines_.push_back(line);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{from_child_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  /// Reads up to the answer of call `index` ({"call":index,...}); null when
  /// none came.
  Json answer(std::size_t index) {
    const auto is_answer = [index](const Json& value) {
      return value.is_object() && value.contains("call") && value["call"] == index;
    };
    // Answers come in the order the calls end, not the order they started.
    for (const auto& line : lines_)
      if (auto value = Json::parse(line, nullptr, false); is_answer(value)) return value;
    while (const auto line = next_line())
      if (auto value = Json::parse(*line, nullptr, false); is_answer(value)) return value;
    ADD_FAILURE() << "no answer to call " << index;
    return nullptr;
  }

  /// Sends a call and waits for its answer; the "result" (null, and a test
  /// failure, when it was rejected).
  Json call(const std::string& command, const Json& args) {
    send(command + " " + args.dump());
    const auto reply = answer(calls_++);
    if (!reply.is_object() || !reply.contains("result")) {
      ADD_FAILURE() << command << " answered " << reply.dump();
      return nullptr;
    }
    return reply["result"];
  }
  /// Sends a call without waiting; its index.
  std::size_t start(const std::string& command, const Json& args) {
    send(command + " " + args.dump());
    return calls_++;
  }

  /// The payloads of the events named `name` read so far.
  std::vector<Json> events(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& line : lines_) {
      auto value = Json::parse(line, nullptr, false);
      if (value.is_object() && value.value("event", "") == name) out.push_back(value["payload"]);
    }
    return out;
  }
  const std::vector<std::string>& lines() const { return lines_; }

  /// Ends the input and waits for the harness to exit: its status.
  int finish() {
    ::close(to_child_);
    to_child_ = -1;
    while (next_line()) {
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /// SIGKILL, as a crash would end it.
  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
  std::vector<std::string> lines_;
  std::size_t calls_ = 0;
};

}  // namespace publish_test
