#include "logging/log_line.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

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

std::string stamp_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[48];
  std::snprintf(text, sizeof text, "[%04d-%02d-%02d][%02d:%02d:%02d]", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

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
