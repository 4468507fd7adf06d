#pragma once
// The running processes as /proc lists them.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process_list.hpp"

namespace platform::linux {

class ProcProcessList final : public ProcessList {
 public:
  /// Lists the processes under `root`: /proc, or a folder laid out like it.
  explicit ProcProcessList(std::filesystem::path root = "/proc") : root_(std::move(root)) {}

  /// For every numbered folder of the root: its "comm" (the kernel's short
  /// name, without the line feed) and the file name of the executable its
  /// "exe" link points at. Processes that end while they are read, and names
  /// this program may not read (other users' executables), are left out.
  std::vector<std::string> names() const override;

 private:
  std::filesystem::path root_;
};

}  // namespace platform::linux
