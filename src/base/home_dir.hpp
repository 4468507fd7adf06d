#pragma once
#include <optional>
#include <string>

namespace base {

/// The current user's home directory as text, looked up afresh on each call:
/// $HOME when set and non-empty, else the account database. None when neither
/// gives one or its bytes are not valid UTF-8.
std::optional<std::string> current_home_dir();

}  // namespace base
