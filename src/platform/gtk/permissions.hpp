#pragma once
// Which operations of the shell itself the page may call. The application's
// own commands are not gated here: the page of window "main" may call all of
// them. Shell operations are named "shell:<module>|<operation>".
#include <span>
#include <string>
#include <string_view>

#include "lib/command_call.hpp"

namespace platform::gtk {

inline constexpr std::string_view k_shell_operation_prefix = "shell:";

/// One granted operation: for pages of the application's own origin only,
/// in the window whose label equals `window` exactly.
struct GrantEntry {
  std::string_view operation;  // "<module>|<operation>"
  std::string_view window;
};

/// The resolved grant of window "main": 103 entries, no deny entries.
std::span<const GrantEntry> main_window_grant();

/// The opener's scope: a URL may be opened only when it matches one of these,
/// "*" standing for any run of characters.
inline constexpr std::string_view k_opener_scope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

/// True for names of shell operations, false for the application's commands.
bool is_shell_operation(std::string_view command_name);

/// True when `url` matches one of the opener's scope patterns.
bool opener_allows(std::string_view url);

/// The admission of one call from the page of window `window_label`: an
/// application command always passes; a shell operation passes only when the
/// grant names it for that window and, for opening a URL, the URL's "url"
/// argument is inside the opener's scope.
bool admits(const lib::CommandCall& call, std::string_view window_label);

}  // namespace platform::gtk
