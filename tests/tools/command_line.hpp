#pragma once
// The harness's command line.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace harness {

/// Bound of every wait unless `--timeout` says otherwise.
inline constexpr std::chrono::milliseconds k_default_timeout{30'000};

struct CommandLine {
  enum class Mode : std::uint8_t { Call, Script, Describe, Cull, Session };
  Mode mode = Mode::Call;
  std::optional<std::filesystem::path> data_dir;
  /// `--set` pairs in the order given; keys are valid test-setting keys.
  std::vector<std::pair<std::string, std::string>> settings;
  std::chrono::milliseconds timeout = k_default_timeout;
  /// Call: the command and its arguments, known to be one JSON value.
  std::string command;
  std::string args_json;
  /// Script: a file's path, or "-" for standard input.
  std::string script;
  /// The answers of the file dialogs (tools/scripted_desktop.hpp); none: the
  /// run has no dialogs.
  std::optional<std::filesystem::path> desktop_script;
  /// Cull: the engagement, the profile (a preset's name or a file) and the
  /// number of "cull-progress" events after which the cancel flag is set
  /// (0: before the run; none: never).
  std::string cull_engagement;
  std::string profile = "lifestyle";
  std::optional<std::uint64_t> cancel_after;
};

/// Reads the arguments after the program's name, or says what is wrong.
base::Result<CommandLine, std::string> parse_command_line(std::span<const char* const> args);

/// The usage text, every line ending in a line feed.
std::string_view usage_text();

}  // namespace harness
