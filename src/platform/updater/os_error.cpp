/*
 * Joins the generic category's message for an error number with the number itself.
 */
#include "platform/updater/os_error.hpp"

#include <system_error>

namespace platform::updater {

std::string os_error_text(int err) {
  return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

}  // namespace platform::updater
