/*
 * Decides whether a call from the page may go ahead. admits lets names without the shell prefix
 * through, looks the rest up in a fixed table by operation and window label, and for opening a URL
 * also matches the "url" argument against the opener's patterns. What the table does not name is
 * refused, so a new shell operation stays closed to the page until it gets a row. The table and
 * patterns are constants, so a decision depends on the call and the label alone.
 */
#include "platform/gtk/permissions.hpp"

#include <array>
#include <nlohmann/json.hpp>

namespace platform::gtk {
namespace {

// The label in every row below, so a window with another label is granted no shell operation. The
// array's size is written out: a row too many does not compile, and a row too few leaves an entry
// with empty names, so change the count together with the rows.
constexpr std::string_view k_main = "main";

// Grouped as the capability grants them: the core default sets, printing a
// web view, and the default sets of deep links, logging, opener, process
// control and self-update. Nothing of the dialogs, and nothing that changes a
// window or a web view.
constexpr std::array<GrantEntry, 103> k_grant = {{
    // Application
    {"app|bundle_type", k_main}, {"app|identifier", k_main}, {"app|name", k_main}, {"app|version", k_main},
    {"app|shell_version", k_main}, {"app|supports_multiple_windows", k_main}, {"app|register_listener", k_main},
    {"app|remove_listener", k_main},
    // Events
    {"event|emit", k_main}, {"event|emit_to", k_main}, {"event|listen", k_main}, {"event|unlisten", k_main},
    // Images
    {"image|new", k_main}, {"image|from_bytes", k_main}, {"image|from_path", k_main}, {"image|rgba", k_main},
    {"image|size", k_main},
    // Menus
    {"menu|new", k_main}, {"menu|create_default", k_main}, {"menu|get", k_main}, {"menu|items", k_main},
    {"menu|append", k_main}, {"menu|prepend", k_main}, {"menu|insert", k_main}, {"menu|remove", k_main},
    {"menu|remove_at", k_main}, {"menu|popup", k_main}, {"menu|text", k_main}, {"menu|set_text", k_main},
    {"menu|is_enabled", k_main}, {"menu|set_enabled", k_main}, {"menu|is_checked", k_main},
    {"menu|set_checked", k_main}, {"menu|set_icon", k_main}, {"menu|set_accelerator", k_main},
    {"menu|set_as_app_menu", k_main}, {"menu|set_as_window_menu", k_main}, {"menu|set_as_help_menu", k_main},
    {"menu|set_as_windows_menu", k_main},
    // Paths
    {"path|resolve_directory", k_main}, {"path|resolve", k_main}, {"path|normalize", k_main}, {"path|join", k_main},
    {"path|dirname", k_main}, {"path|extname", k_main}, {"path|basename", k_main}, {"path|is_absolute", k_main},
    // Resources
    {"resources|close", k_main},
    // Tray
    {"tray|new", k_main}, {"tray|get_by_id", k_main}, {"tray|remove_by_id", k_main}, {"tray|set_icon", k_main},
    {"tray|set_icon_as_template", k_main}, {"tray|set_menu", k_main}, {"tray|set_title", k_main},
    {"tray|set_tooltip", k_main}, {"tray|set_visible", k_main}, {"tray|set_temp_dir_path", k_main},
    {"tray|set_show_menu_on_left_click", k_main}, {"tray|set_menu_on_left_click", k_main},
    // Web views
    {"webview|get_all_webviews", k_main}, {"webview|position", k_main}, {"webview|size", k_main},
    {"webview|toggle_devtools", k_main}, {"webview|print", k_main},
    // Windows: reading only, plus the title bar's own maximise toggle
    {"window|get_all_windows", k_main}, {"window|scale_factor", k_main}, {"window|inner_position", k_main},
    {"window|outer_position", k_main}, {"window|inner_size", k_main}, {"window|outer_size", k_main},
    {"window|title", k_main}, {"window|theme", k_main}, {"window|cursor_position", k_main},
    {"window|current_monitor", k_main}, {"window|primary_monitor", k_main}, {"window|available_monitors", k_main},
    {"window|monitor_from_point", k_main}, {"window|activity_name", k_main}, {"window|scene_identifier", k_main},
    {"window|is_always_on_top", k_main}, {"window|is_closable", k_main}, {"window|is_decorated", k_main},
    {"window|is_enabled", k_main}, {"window|is_focused", k_main}, {"window|is_fullscreen", k_main},
    {"window|is_maximizable", k_main}, {"window|is_maximized", k_main}, {"window|is_minimizable", k_main},
    {"window|is_minimized", k_main}, {"window|is_resizable", k_main}, {"window|is_visible", k_main},
    {"window|toggle_maximize", k_main},
    // Deep links, logging, opener, process control, self-update
    {"deep-link|get_current", k_main}, {"log|log", k_main}, {"opener|open_url", k_main},
    {"opener|reveal_item_in_dir", k_main}, {"process|exit", k_main}, {"process|restart", k_main},
    {"updater|check", k_main}, {"updater|download", k_main}, {"updater|install", k_main},
    {"updater|download_and_install", k_main},
}};

// "*" matches any run of characters, including none.
bool glob_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so that a "*" in the text cannot use up the pattern's
    // star as an ordinary character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      // The star starts out matching nothing and grows only when what follows it fails to match.
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Mismatch after a star: let it take one more character and retry the pattern just behind
      // it. With "tel:*" and "tel:5", the star at 4 first covers nothing; the pattern is then used
      // up at t = 4, so resume becomes 5 and the text ends matched. Going back to the last star is
      // enough, as earlier ones already have their shortest match.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars may match nothing, so "tel:" fits "tel:*"; a literal left over means the text
  // was too short, as with "tel".
  return p == pattern.size();
}

}  // namespace

// The span views a constant with static storage, so callers may keep it.
std::span<const GrantEntry> main_window_grant() { return k_grant; }

bool is_shell_operation(std::string_view command_name) { return command_name.starts_with(k_shell_operation_prefix); }

bool opener_allows(std::string_view url) {
  for (const auto pattern : k_opener_scope)
    if (glob_matches(pattern, url)) return true;
  return false;
}

bool admits(const lib::CommandCall& call, std::string_view window_label) {
  if (!is_shell_operation(call.name)) return true;
  // "shell:event|listen" becomes "event|listen", the form the table uses. A bare "shell:" leaves
  // an empty operation, which no row names.
  const auto operation = std::string_view(call.name).substr(k_shell_operation_prefix.size());
  bool granted = false;
  for (const auto& entry : k_grant) {
    if (entry.operation == operation && entry.window == window_label) {
      granted = true;
      break;
    }
  }
  if (!granted) return false;
  // The grant alone is not enough here, because the argument decides what gets opened.
  if (operation == "opener|open_url") {
    // Arguments that are not an object are treated like a missing "url": both give end() and are
    // refused below. The end and is_string tests must stay ahead of get_ref, which needs an
    // existing string. call.args must not be null.
    const auto url = call.args->is_object() ? call.args->find("url") : call.args->end();
    return url != call.args->end() && url->is_string() && opener_allows(url->get_ref<const std::string&>());
  }
  // For the other granted operations, name and window decide alone; their arguments are not
  // examined here.
  return true;
}

}  // namespace platform::gtk
