#pragma once
// The keychain of a Linux desktop: the Secret Service (GNOME Keyring,
// KeePassXC, ...) through libsecret. One item per key in the default
// collection. Without a Secret Service every call fails with libsecret's
// error; secrets never fall back to a file.
#include <string>

#include "platform/keychain.hpp"

namespace platform::linux {

class SystemKeychain final : public Keychain {
 public:
  /// Items carry the attributes "service" = `service` and "account" = the key.
  explicit SystemKeychain(std::string service);

  base::Result<std::optional<std::string>, std::string> get(std::string_view key) const override;
  base::Result<void, std::string> set(std::string_view key, std::string_view value) override;
  base::Result<void, std::string> remove(std::string_view key) override;

 private:
  std::string service_;
};

}  // namespace platform::linux
