#pragma once
// The logging front every module uses: a level, a target and a message.
// Kept free of heavy headers; the facility behind it lives in logging/*.cpp.
#include <cstdint>
#include <string_view>

namespace logging {

/// Levels, numbered as the interface's log event numbers them.
enum class Level : std::uint8_t { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

/// True when a record of `level` would be written. Cheap (one atomic load):
/// callers test it before formatting a message.
bool enabled(Level level) noexcept;

/// True once the logging facility has been initialised.
bool active() noexcept;

/// Filters, formats and writes one record to every output. Never fails.
void write(Level level, std::string_view target, std::string_view message);

}  // namespace logging

#define LF_LOG(level, target, message)                                   \
  do {                                                                   \
    if (::logging::enabled(level)) ::logging::write(level, target, message); \
  } while (0)
#define LF_ERROR(target, message) LF_LOG(::logging::Level::Error, target, message)
#define LF_WARN(target, message) LF_LOG(::logging::Level::Warn, target, message)
#define LF_INFO(target, message) LF_LOG(::logging::Level::Info, target, message)
#define LF_DEBUG(target, message) LF_LOG(::logging::Level::Debug, target, message)
