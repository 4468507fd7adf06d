#pragma once
// Replaces every spelling of the user's home directory in a text by "<HOME>".
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace error_redaction {

/// One parsed spelling of a home directory.
struct HomeForm {
  std::vector<std::string> segments;  // non-empty path components, in order
  bool windows_style = false;
  bool rooted = false;  // a POSIX path starting with "/"
  bool operator==(const HomeForm&) const = default;
};

inline constexpr std::string_view k_home_placeholder = "<HOME>";

std::optional<HomeForm> parse_home(std::string_view home);

/// `text` with every whole home path of any of `forms` replaced by "<HOME>".
std::string redact_forms(std::string_view text, std::span<const HomeForm> forms);

/// `redact_forms` with the forms of `home` (none when it does not parse).
std::string redact_home_text(std::string_view text, std::string_view home);

/// The process's home forms, computed once on first use and never changed.
const std::vector<HomeForm>& home_forms();

/// A path's display text redacted with the process's home forms.
std::string redact_user_path(const std::filesystem::path& path);

/// The redacted copy of a log message, or nothing when redaction changes no
/// byte (the caller keeps its own text and no copy is made).
std::optional<std::string> redact_log_message(std::string_view text);

}  // namespace error_redaction
