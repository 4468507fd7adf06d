#pragma once
// The desktop shell on GTK 3 and WebKitGTK: the window "main" with its web
// view, the scheme that serves the embedded interface, the asset protocol,
// the command channel from the page and the events to it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_handle.hpp"
#include "platform/gtk/app_context.hpp"
#include "platform/gtk/asset_scope.hpp"
#include "platform/gtk/second_instance.hpp"

namespace platform::gtk {

/// The page's origin: the interface is served from "app://localhost/".
inline constexpr std::string_view k_app_scheme = "app";
/// Local files inside the asset scope: "asset://localhost/<encoded path>".
inline constexpr std::string_view k_asset_scheme = "asset";

struct ShellOptions {
  /// Started by a WebDriver server: the web view accepts automation.
  bool automation = false;
  /// The deep links the program was started with.
  std::vector<std::string> start_links;
  std::filesystem::path web_data_dir;   // the web view's storage; empty: the toolkit's default
  std::filesystem::path web_cache_dir;
  /// The running program's file, as it was at start: an update replaces it
  /// under the same name.
  std::filesystem::path program_path;
};

/// Lives on the main thread; its methods that say so may be called elsewhere.
class Shell {
 public:
  Shell(const AppContext& context, lib::AppHandle app, std::shared_ptr<AssetScopeMatcher> scope,
        ShellOptions options);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  /// Creates the window "main" and loads its page; once only. Main thread.
  void create_main_window();

  /// Hands one event to the page; any thread. Before the window exists the
  /// event has no target and is dropped.
  void deliver_event(std::string name, std::string payload_json);

  /// The window with `label` for a second launch to raise; any thread, its
  /// requests run on the main thread.
  std::shared_ptr<RaisableWindow> find_window(std::string_view label);

  /// The status the process ends with once the loop has quit.
  int exit_status() const;
  /// True when the page asked for the program to start again once the loop
  /// has quit.
  bool restart_requested() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/// Delivers events through a shell that is attached after the application
/// handle exists; until then events have no target.
class ShellEmitter final : public lib::EventEmitter {
 public:
  void attach(Shell* shell);
  base::Result<void, std::string> deliver(std::string_view name, std::string_view payload_json) override;

 private:
  std::atomic<Shell*> shell_{nullptr};
};

}  // namespace platform::gtk
