#pragma once
// What the running instance does when the program is started again, and
// with files dropped on its window.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "commands/ipc_path.hpp"
#include "lib/picked_roots.hpp"

namespace platform::gtk {

/// The prefixes that make a launch argument a deep link, compared byte for
/// byte.
inline constexpr std::string_view k_deep_link_prefixes[] = {"lumenfold://", "lumenfold-qa://"};

/// The requests a second launch makes of a window; each reports its own
/// failure.
class RaisableWindow {
 public:
  virtual ~RaisableWindow() = default;
  virtual base::Result<void, std::string> unminimize() = 0;
  virtual base::Result<void, std::string> show() = 0;
  virtual base::Result<void, std::string> set_focus() = 0;
};

/// The window with `label`, or null when there is none.
using FindWindow = std::function<std::shared_ptr<RaisableWindow>(std::string_view label)>;

/// The first argument after the program path that is a deep link, cut before
/// its first "?" or "#"; none when there is no such argument.
std::optional<std::string> first_deep_link_for_log(std::span<const std::string> args);

/// Logs the hand-over (with the cut link, if any) and brings window "main" to
/// the front: leave the minimised state, show, take the focus, each tried even
/// when an earlier one failed.
void on_second_instance(std::span<const std::string> args, const FindWindow& find_window);

/// The deep links among a launch's arguments (the program path skipped) whose
/// scheme is one of `schemes`, whole and in order.
std::vector<std::string> deep_links_in(std::span<const std::string> args, std::span<const std::string> schemes);

/// A drop on the window: only the first path counts; it becomes a picked root
/// and enters the asset scope. Nothing happens without paths.
void register_dropped_paths(lib::PickedRoots& picked, commands::ipc_path::AssetScope& scope,
                            std::span<const std::filesystem::path> paths);

}  // namespace platform::gtk
