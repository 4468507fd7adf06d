#include "logging/log_line.hpp"

#include "base/time_fmt.hpp"
#include "error_redaction/home.hpp"

namespace logging {

std::string_view level_word(Level level) noexcept {
  using enum Level;
  switch (level) {  // no default: -Wswitch names a new level without a word
    case Trace: return "TRACE";
    case Debug: return "DEBUG";
    case Info: return "INFO";
    case Warn: return "WARN";
    case Error: return "ERROR";
  }
  return "INFO";  // unreachable for valid levels
}

std::string stamp_now() { return base::time_fmt::log_stamp(base::time_fmt::Instant::now()); }

std::string format_log_line(std::string_view stamp, std::string_view target, Level level,
                            std::string_view message) {
  const auto redacted = error_redaction::redact_log_message(message);
  const std::string_view text = redacted ? std::string_view(*redacted) : message;
  const std::string_view word = level_word(level);
  std::string line;
  line.reserve(stamp.size() + target.size() + word.size() + text.size() + 5);
  line.append(stamp).append("[").append(target).append("][").append(word).append("] ").append(text);
  return line;
}

}  // namespace logging
