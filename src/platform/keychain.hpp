#pragma once
// The operating system's keychain: small secrets (text) kept by the system,
// each under a key of the application's own. Failures come back as the
// keychain facility's own description.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform {

class Keychain {
 public:
  virtual ~Keychain() = default;
  /// The secret stored under `key`, or none when there is no item (a missing
  /// item is not a failure).
  virtual base::Result<std::optional<std::string>, std::string> get(std::string_view key) const = 0;
  /// Creates the item or replaces its secret.
  virtual base::Result<void, std::string> set(std::string_view key, std::string_view value) = 0;
  /// Removes the item; a missing item counts as success.
  virtual base::Result<void, std::string> remove(std::string_view key) = 0;
};

}  // namespace platform
