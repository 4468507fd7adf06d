#pragma once
// A keychain held in memory for the life of the object: tests, and harness
// runs told not to touch the user's keychain.
#include <map>
#include <mutex>

#include "platform/keychain.hpp"

namespace platform {

class MemoryKeychain final : public Keychain {
 public:
  base::Result<std::optional<std::string>, std::string> get(std::string_view key) const override;
  base::Result<void, std::string> set(std::string_view key, std::string_view value) override;
  base::Result<void, std::string> remove(std::string_view key) override;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> items_;
};

}  // namespace platform
