#pragma once
// How skipped entries name their failure in log records: "Some(NotFound)",
// "Some(PermissionDenied)", or "None" when no operating-system error exists.
#include <optional>
#include <string>
#include <string_view>

namespace imaging::media {

/// The kind name of an errno value: NotFound, PermissionDenied, ...;
/// Uncategorized for values without a kind of their own.
std::string_view io_error_kind_name(int err);

/// "Some(<kind name>)" for an errno value, "None" without one.
std::string describe_io_kind(std::optional<int> err);

}  // namespace imaging::media
