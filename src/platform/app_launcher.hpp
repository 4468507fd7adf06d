#pragma once
// Starting an installed desktop application by its name, as the areas ask
// for it through the application's managed state.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform {

/// Why an application was not launched.
struct LaunchFailure {
  enum class Kind {
    NotStarted,  // the desktop's launcher could not be run at all
    Refused,     // the launcher ran and reported failure
  };
  Kind kind = Kind::NotStarted;
  /// NotStarted: the system's description and " (os error N)". Refused: what
  /// the launcher wrote to its standard error, as it wrote it.
  std::string text;
};

class AppLauncher {
 public:
  virtual ~AppLauncher() = default;
  /// Asks the desktop to start the application named `name` and waits until
  /// the desktop has answered (not until the application has started).
  virtual base::Result<void, LaunchFailure> launch(std::string_view name) = 0;
};

}  // namespace platform
