/*
 * Handles the arguments a second launch passes to the running instance, and files dropped on its
 * window. One function logs the hand-over and asks the main window to come forward; another picks
 * out links by scheme. Both link searches start at index 1, after the program path. Nothing here
 * keeps state between calls.
 */
#include "platform/gtk/second_instance.hpp"

#include "logging/log.hpp"

namespace platform::gtk {
namespace {

constexpr std::string_view k_target = "single_instance";

bool is_deep_link(std::string_view arg) {
  for (const auto prefix : k_deep_link_prefixes)
    if (arg.starts_with(prefix)) return true;
  return false;
}

}  // namespace

std::optional<std::string> first_deep_link_for_log(std::span<const std::string> args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!is_deep_link(args[i])) continue;
    // The query and fragment may carry sign-in tokens: they never reach the log.
    return args[i].substr(0, args[i].find_first_of("?#"));
  }
  return std::nullopt;
}

void on_second_instance(std::span<const std::string> args, const FindWindow& find_window) {
  if (const auto link = first_deep_link_for_log(args))
    LF_INFO(k_target, "second launch handed to the running instance (deep link: " + *link + ")");
  else
    LF_INFO(k_target, "second launch handed to the running instance (no deep link)");
  const auto window = find_window ? find_window("main") : nullptr;
  if (!window) {
    LF_WARN(k_target, "main window not found; cannot focus it");
    return;
  }
  if (auto r = window->unminimize(); !r) LF_WARN(k_target, "failed to unminimize main window: " + r.error());
  if (auto r = window->show(); !r) LF_WARN(k_target, "failed to show main window: " + r.error());
  if (auto r = window->set_focus(); !r) LF_WARN(k_target, "failed to focus main window: " + r.error());
}

std::vector<std::string> deep_links_in(std::span<const std::string> args, std::span<const std::string> schemes) {
  std::vector<std::string> links;
  for (std::size_t i = 1; i < args.size(); ++i) {
    for (const auto& scheme : schemes) {
      if (args[i].starts_with(scheme + "://")) {
        links.push_back(args[i]);
        // One match is enough: an argument is listed once even when `schemes` repeats an entry.
        break;
      }
    }
  }
  return links;
}

void register_dropped_paths(lib::PickedRoots& picked, commands::ipc_path::AssetScope& scope,
                            std::span<const std::filesystem::path> paths) {
  if (paths.empty()) return;
  const auto canonical = picked.register_path(paths.front());
  if (!canonical) return;
  // The scope gets the canonical path that register_path returned, not the path as dropped.
  commands::ipc_path::allow_in_asset_scope(scope, *canonical);
}

}  // namespace platform::gtk
