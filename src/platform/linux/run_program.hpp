#pragma once
// Running a short-lived program and waiting for it: standard input empty,
// standard output and standard error captured.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/result.hpp"

namespace platform::linux {

/// What a program left behind when it ended.
struct ProgramEnding {
  bool succeeded = false;  // exited with status 0
  int wait_status = 0;     // as waitpid gives it
  std::string standard_output;
  std::string standard_error;
};

/// The first executable regular file named `name` in the folders of
/// `search_path` (":"-separated, as PATH; an empty entry is the current
/// folder). A `name` holding "/" is taken as it is.
std::optional<std::filesystem::path> find_on_search_path(std::string_view name, std::string_view search_path);

/// Runs `program` with `arguments` (argv[0] is the program's path) in this
/// process's environment and waits until it ends. Each captured stream keeps
/// its first `max_capture_bytes` bytes; the rest is read and dropped, so a
/// talkative program never blocks on a full pipe. The error is the system
/// error when the program could not be started.
base::Result<ProgramEnding, std::error_code> run_program(const std::filesystem::path& program,
                                                         const std::vector<std::string>& arguments,
                                                         std::size_t max_capture_bytes);

}  // namespace platform::linux
