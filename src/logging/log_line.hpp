#pragma once
// How one log record becomes one line of text.
#include <string>
#include <string_view>

#include "logging/log.hpp"

namespace logging {

/// "ERROR", "WARN", "INFO", "DEBUG" or "TRACE".
std::string_view level_word(Level level) noexcept;

/// The current time in UTC as "[%Y-%m-%d][%H:%M:%S]".
std::string stamp_now();

/// `text` with every control character written as an escape, so that a
/// record stays one line and cannot carry terminal sequences: "\n", "\r" and
/// "\t", "\xHH" for the other C0 bytes, DEL and bytes that are not UTF-8,
/// and "\u00HH" for the C1 controls (U+0080..U+009F). A backslash stays as
/// it is: paths and escapes in messages read as they were written.
std::string escape_control_characters(std::string_view text);

/// The stamp, then "[target][LEVEL] " and the message with the user's home
/// directory replaced by "<HOME>", target and message with their control
/// characters escaped. No line break of its own.
std::string format_log_line(std::string_view stamp, std::string_view target, Level level,
                            std::string_view message);

}  // namespace logging
