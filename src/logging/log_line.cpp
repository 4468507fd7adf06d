/*
 * Builds the text of one log record from a stamp, a target, a level and a message. format_log_line
 * redacts the message first, then escapes message and target separately and joins the parts; the
 * stamp goes in as given. Escaping walks the bytes, keeping printable ASCII and well-formed UTF-8
 * beyond the C1 range. Nothing here keeps mutable state between calls.
 */
#include "logging/log_line.hpp"

#include "base/time_fmt.hpp"
#include "base/utf8.hpp"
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

namespace {

constexpr char k_hex[] = "0123456789abcdef";

void append_hex_escape(std::string& out, std::string_view prefix, unsigned char byte) {
  out.append(prefix);
  out.push_back(k_hex[byte >> 4]);
  out.push_back(k_hex[byte & 0xF]);
}

// The length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t utf8_sequence_at(std::string_view text, std::size_t i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  // Continuation bytes and the overlong leads 0xC0 and 0xC1 give 0; leads above 0xF4 get 4 here
  // and fail the validity check below.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // `i` is below the size, so the subtraction cannot wrap; a sequence cut off by the end of the
  // text counts as malformed.
  if (length == 0 || length > text.size() - i) return 0;
  return base::is_valid_utf8(text.substr(i, length)) ? length : 0;
}

}  // namespace

std::string escape_control_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    switch (byte) {
      case '\n': out.append("\\n"); ++i; continue;
      case '\r': out.append("\\r"); ++i; continue;
      case '\t': out.append("\\t"); ++i; continue;
      default: break;
    }
    const std::size_t length = byte < 0x80 ? 0 : utf8_sequence_at(text, i);
    if (length == 0) {
      // Only this byte is consumed, so the next one is judged afresh: 0xE2 followed by "A" becomes
      // "\xe2A".
      append_hex_escape(out, "\\x", byte);  // C0, DEL, or a byte that is not UTF-8
      ++i;
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      append_hex_escape(out, "\\u00", static_cast<unsigned char>(text[i + 1]));  // C1: U+0080..U+009F
      i += 2;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::string format_log_line(std::string_view stamp, std::string_view target, Level level,
                            std::string_view message) {
  // Redaction must see the raw message, since escaping could change the bytes of a path. Without a
  // result the message is used as it came.
  const auto redacted = error_redaction::redact_log_message(message);
  const std::string text = escape_control_characters(redacted ? std::string_view(*redacted) : message);
  const std::string shown_target = escape_control_characters(target);
  const std::string_view word = level_word(level);
  std::string line;
  // The 5 counts the fixed characters "[", "][" and "] ".
  line.reserve(stamp.size() + shown_target.size() + word.size() + text.size() + 5);
  line.append(stamp).append("[").append(shown_target).append("][").append(word).append("] ").append(text);
  return line;
}

}  // namespace logging
