#include "platform/linux/desktop_launcher.hpp"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/linux/run_program.hpp"

namespace platform::linux {
namespace {

// A launcher says in a line or two why it refused; more is kept for no one.
constexpr std::size_t k_max_captured_bytes = 64 * 1024;
// The search path a shell starts with when PATH is unset.
constexpr std::string_view k_default_search_path = "/usr/local/bin:/usr/bin:/bin";

LaunchFailure not_started(const std::error_code& error) {
  return {LaunchFailure::Kind::NotStarted, error.message() + " (os error " + std::to_string(error.value()) + ")"};
}

}  // namespace

base::Result<void, LaunchFailure> DesktopLauncher::launch(std::string_view name) {
  std::string search_path;
  if (search_path_) {
    search_path = *search_path_;
  } else {
    const char* from_environment = std::getenv("PATH");
    search_path = from_environment ? from_environment : std::string(k_default_search_path);
  }
  const auto program = find_on_search_path(program_, search_path);
  if (!program) return base::fail(not_started(std::error_code(ENOENT, std::generic_category())));
  auto ended = run_program(*program, {std::string(name)}, k_max_captured_bytes);
  if (!ended) return base::fail(not_started(ended.error()));
  if (!ended.value().succeeded)
    return base::fail(LaunchFailure{LaunchFailure::Kind::Refused, std::move(ended).value().standard_error});
  return {};
}

}  // namespace platform::linux
