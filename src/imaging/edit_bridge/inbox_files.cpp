/*
 * Picks out image files by extension and waits, by polling the size, until a file has stopped
 * growing. The wait blocks the calling thread and ends in one of three ways: settled, stopped, or
 * out of polls.
 */
#include "imaging/edit_bridge/inbox_files.hpp"

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "base/utf8.hpp"
#include "logging/log.hpp"

namespace imaging::edit_bridge {
namespace {

constexpr std::string_view k_target = "imaging::edit_bridge";

std::string lower_ascii(std::string text) {
  for (auto& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

bool is_supported_jpeg(const std::filesystem::path& path) {
  auto extension = path.extension().native();
  // The extension includes its dot, so "photo" gives an empty one and "photo." gives just the dot;
  // neither has letters to compare.
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  if (!base::is_valid_utf8(extension)) return false;
  const auto lowered = lower_ascii(extension);
  constexpr std::array<std::string_view, 4> k_supported = {"jpg", "jpeg", "png", "webp"};
  for (const auto supported : k_supported)
    if (lowered == supported) return true;
  return false;
}

base::Result<bool, errors::ImagingError> wait_for_stable(const std::filesystem::path& path,
                                                         const std::atomic<bool>& stop, const InboxTimings& timings) {
  const auto start = std::chrono::steady_clock::now();
  const auto name = base::utf8_lossy(path.filename().native());
  const auto elapsed_ms = [&] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  };
  std::optional<off_t> previous;  // the size of the previous poll, when it read one
  for (std::uint32_t polls = 1; polls <= timings.stability_max_polls; ++polls) {
    // Checked before each poll, so a stop is noticed after at most one sleep.
    if (stop.load()) return true;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
      // Sizes of 0, 500, 900, 900 settle at the fourth poll. Two readings of 0 do not count, as a
      // file just created may still be empty.
      if (info.st_size > 0 && previous && *previous == info.st_size) {
        LF_INFO(k_target, "wait_for_stable " + name + " stabilised in " + elapsed_ms() + "ms (" +
                              std::to_string(polls) + " polls)");
        return false;
      }
      previous = info.st_size;
    } else {
      // A poll that can't read the file breaks the run: 900, missing, 900 needs one more 900 to
      // settle.
      previous.reset();
    }
    std::this_thread::sleep_for(timings.stability_poll);
  }
  LF_INFO(k_target, "wait_for_stable " + name + " never stabilised after " + elapsed_ms() + "ms (" +
                        std::to_string(timings.stability_max_polls) + " polls)");
  return base::fail(errors::ImagingError(base::IoError::other("JPEG never stabilised: " + base::display_path(path))));
}

}  // namespace imaging::edit_bridge
