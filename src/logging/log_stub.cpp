// Placeholder until the logging facility lands.
#include "logging/log.hpp"
namespace logging {
bool enabled(Level) noexcept { return false; }
bool active() noexcept { return false; }
void write(Level, std::string_view, std::string_view) {}
}  // namespace logging
