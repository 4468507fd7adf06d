#pragma once
// One running instance per user and identifier, without a session bus: the
// first instance holds a lock file and listens on a Unix socket beside it; a
// later launch finds the lock taken, sends its arguments through the socket
// and ends.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace platform::gtk::single_instance {

/// What a launch hands to the running instance.
struct Launch {
  std::vector<std::string> args;  // the program path first
  std::string cwd;
};

/// Called once per later launch, on a thread of the listener's own.
using OnLaunch = std::function<void(Launch)>;

/// The first instance's hold on the lock and the socket. Destroying it stops
/// listening and removes the socket; the lock goes with the process.
class Primary {
 public:
  ~Primary();
  Primary(const Primary&) = delete;
  Primary& operator=(const Primary&) = delete;
  struct State;
  explicit Primary(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

/// This launch's arguments were delivered to the running instance.
struct HandedOver {};

using Acquired = std::variant<std::unique_ptr<Primary>, HandedOver>;

/// The folder for the lock and the socket: "<runtime dir>/<identifier>" when
/// the runtime folder is known, else "<temp dir>/<identifier>-<uid>". Created
/// with mode 0700; an existing one must be a real folder of this user that
/// no one else may enter, otherwise it is refused.
base::Result<std::filesystem::path, std::string> instance_dir(const std::string& identifier);

/// Takes the lock in `dir` and starts listening, or, when another process
/// holds it, hands `self` to that process. `on_launch` receives the launches
/// of later processes. An error when neither works (a running instance that
/// does not answer within a few seconds included).
base::Result<Acquired, std::string> acquire(const std::filesystem::path& dir, const Launch& self, OnLaunch on_launch);

}  // namespace platform::gtk::single_instance
