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

/// The stamp, then "[target][LEVEL] " and the message with the user's home
/// directory replaced by "<HOME>". No line break of its own.
std::string format_log_line(std::string_view stamp, std::string_view target, Level level,
                            std::string_view message);

}  // namespace logging
