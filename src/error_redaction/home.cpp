#include "error_redaction/home.hpp"

#include "base/home_dir.hpp"
#include "base/utf8.hpp"

namespace error_redaction {

// Placeholder matcher: exact POSIX spelling only. Replaced by the full matcher.
std::optional<HomeForm> parse_home(std::string_view home) {
  HomeForm form;
  form.windows_style = home.find('\\') != std::string_view::npos || (home.size() >= 2 && home[1] == ':');
  form.rooted = !form.windows_style && !home.empty() && home.front() == '/';
  std::string cur;
  for (char c : home) {
    if (c == '/' || c == '\\') {
      if (!cur.empty() && cur != "?") form.segments.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != "?") form.segments.push_back(cur);
  if (form.segments.empty()) return std::nullopt;
  return form;
}

std::string redact_forms(std::string_view text, std::span<const HomeForm>) { return std::string(text); }

std::string redact_home_text(std::string_view text, std::string_view home) {
  const auto form = parse_home(home);
  if (!form) return std::string(text);
  return redact_forms(text, std::span<const HomeForm>(&*form, 1));
}

const std::vector<HomeForm>& home_forms() {
  static const std::vector<HomeForm> forms = [] {
    std::vector<HomeForm> out;
    if (const auto home = base::current_home_dir())
      if (auto form = parse_home(*home)) out.push_back(std::move(*form));
    return out;
  }();
  return forms;
}

std::string redact_user_path(const std::filesystem::path& path) {
  return redact_forms(base::display_path(path), home_forms());
}

std::optional<std::string> redact_log_message(std::string_view text) {
  const auto& forms = home_forms();
  if (forms.empty()) return std::nullopt;
  auto out = redact_forms(text, forms);
  if (out == text) return std::nullopt;
  return out;
}

}  // namespace error_redaction
