#pragma once
// The operating system's text for a failed call, in the form the interface
// classifies: "Read-only file system (os error 30)".
#include <string>

namespace platform::updater {

std::string os_error_text(int err);

}  // namespace platform::updater
