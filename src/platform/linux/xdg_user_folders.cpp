/*
 * Locates the desktop and data folders from XDG settings and the home directory. For the desktop,
 * the user-dirs file is read whole and parsed line by line without a shell, and an unreadable,
 * oversized or unhelpful file leads to the plain Desktop folder under home. The paths are not
 * checked for existence.
 */
#include "platform/linux/xdg_user_folders.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

#include "base/home_dir.hpp"

namespace platform::linux {
namespace {

// The file is a few lines long; a larger one is not read at all.
constexpr std::size_t k_max_user_dirs_bytes = 64 * 1024;

std::optional<std::string> read_small(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is requested, so a file of exactly 65536 bytes is accepted while
  // a larger one shows itself by filling the buffer.
  std::string text(k_max_user_dirs_bytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  const auto got = static_cast<std::size_t>(in.gcount());
  if (got > k_max_user_dirs_bytes) return std::nullopt;
  text.resize(got);
  return text;
}

std::optional<std::filesystem::path> config_home(const std::filesystem::path& home) {
  const char* value = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value falls through to .config under home.
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  return home / ".config";
}

}  // namespace

// Later lines override earlier ones, as in a shell script, but a malformed line leaves the
// previous result in place. For DESKTOP, the line XDG_DESKTOP_DIR="$HOME/Desk" gives Desk under
// `home`.
std::optional<std::filesystem::path> user_dir_from(std::string_view text, std::string_view name,
                                                   const std::filesystem::path& home) {
  const std::string prefix = "XDG_" + std::string(name) + "_DIR=";
  std::optional<std::filesystem::path> found;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    // Advanced before the line is examined, so each `continue` below moves on to the next line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(prefix)) continue;
    auto value = line.substr(prefix.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.remove_suffix(1);
    // The length test keeps a lone quote from passing as both the opening and the closing one,
    // which would make size() - 2 wrap around.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value == "$HOME" || value == "$HOME/")
      found = home;
    else if (value.starts_with("$HOME/"))
      found = home / std::string(value.substr(6));
    else if (value.starts_with("/"))
      found = std::filesystem::path(std::string(value));
  }
  return found;
}

std::optional<std::filesystem::path> XdgUserFolders::desktop_dir() const {
  const auto home_text = base::current_home_dir();
  if (!home_text) return std::nullopt;
  const std::optional<std::filesystem::path> home(*home_text);
  if (const auto config = config_home(*home)) {
    if (const auto text = read_small(*config / "user-dirs.dirs")) {
      // Reached without a home folder never: even an absolute path in the file is used only after
      // the home lookup has succeeded.
      if (auto desktop = user_dir_from(*text, "DESKTOP", *home)) return desktop;
    }
  }
  return *home / "Desktop";
}

std::optional<std::filesystem::path> XdgUserFolders::data_home() const {
  // A relative value is invalid by the base-directory rules and is ignored.
  const char* value = std::getenv("XDG_DATA_HOME");
  if (value != nullptr && value[0] == '/') return std::filesystem::path(value);
  const auto home_text = base::current_home_dir();
  if (!home_text) return std::nullopt;
  return std::filesystem::path(*home_text) / ".local" / "share";
}

}  // namespace platform::linux
