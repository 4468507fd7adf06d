#pragma once
#include <filesystem>
#include <string>

namespace test_support {

/// A fresh directory under the system temp folder, removed with its contents
/// at the end of the scope (even when a test took its permissions away).
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace test_support
