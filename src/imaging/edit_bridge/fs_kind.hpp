#pragma once
// The kind of a failed file operation as the edit bridge's messages name it:
// one CamelCase word per class of system error ("NotFound",
// "PermissionDenied", ...), never the system's own sentence.
#include <string>
#include <string_view>
#include <system_error>

#include "base/io_error.hpp"

namespace imaging::edit_bridge {

/// The word for a failure with this system error; "InvalidData" is the
/// edit bridge's own word for text that is not UTF-8 (`k_invalid_data`).
/// Error numbers without a word of their own are "Uncategorized".
std::string_view fs_kind_name(const std::error_code& error);

/// The failure of reading text that is not valid UTF-8.
std::error_code invalid_data_error();

/// The failure's own text: the system's description and, for a system
/// error, " (os error N)".
std::string os_error_text(const std::error_code& error);

/// The same as an I/O error value, for `ImagingError` file I/O failures.
base::IoError io_error(const std::error_code& error);

}  // namespace imaging::edit_bridge
