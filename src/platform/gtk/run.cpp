#include "platform/gtk/run.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/core_config.hpp"
#include "app/on_setup.hpp"
#include "app/platform_services.hpp"
#include "app/run_marker.hpp"
#include "command_kit/app_folders.hpp"
#include "lib/app_handle.hpp"
#include "logging/facility.hpp"
#include "logging/log.hpp"
#include "logging/panic_hook.hpp"
#include "platform/gtk/app_context.hpp"
#include "platform/gtk/asset_scope.hpp"
#include "platform/gtk/file_dialogs.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/permissions.hpp"
#include "platform/gtk/second_instance.hpp"
#include "platform/gtk/shell.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/gtk/startup_timing.hpp"
#include "platform/gtk/ui_assets.hpp"
#include "runtime/executor.hpp"

namespace platform::gtk {
namespace {

constexpr std::size_t k_context_stack_bytes = 8 * 1024 * 1024;

struct ContextJob {
  std::optional<AppContext> context;
  bool panicked = false;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "app-context");
  job->panicked = !logging::panic_hook::run_guarded([job] { job->context = build_context(app::build_env(), ui_assets()); });
  return nullptr;
}

// The context is built on a thread with a generous stack and joined at once,
// so nothing else runs meanwhile.
AppContext build_context_on_own_thread() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, k_context_stack_bytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attributes, build_context_thread, &job);
  pthread_attr_destroy(&attributes);
  if (created != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(created));
    std::fflush(stderr);
    std::_Exit(101);
  }
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) {
    std::fputs("the generated application context panicked during creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.context);
}

std::string current_dir() {
  std::error_code ec;
  auto dir = std::filesystem::current_path(ec);
  return ec ? std::string() : dir.string();
}

struct Options {
  bool automation = false;
};

Options read_options(const std::vector<std::string>& args) {
  Options options;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--automation") options.automation = true;
  return options;
}

}  // namespace

namespace {

// The program's file as it is now; after an update swaps its folder the
// link names the moved-aside copy, so it is read once at start.
std::filesystem::path running_program() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

// Starts `program` in this process's place with this launch's options; the
// deep links it was started with were handled already and are left out.
// Returns only when that fails.
void restart_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::vector<std::string>& schemes) {
  const auto links = deep_links_in(args, schemes);
  std::vector<std::string> kept{program.string()};
  for (std::size_t i = 1; i < args.size(); ++i)
    if (std::find(links.begin(), links.end(), args[i]) == links.end()) kept.push_back(args[i]);
  std::vector<char*> argv;
  for (auto& arg : kept) argv.push_back(arg.data());
  argv.push_back(nullptr);
  logging::flush();
  ::execv(program.c_str(), argv.data());
  LF_ERROR("shell", std::string("failed to restart the app: ") + std::strerror(errno));
}

}  // namespace

int run(int argc, char** argv) {
  startup_timing::mark_process_start();
  logging::panic_hook::install();
  const std::vector<std::string> args(argv, argv + argc);
  const auto options = read_options(args);

  const AppContext context = build_context_on_own_thread();
  const auto& identifier = context.identity.identifier;

  // Single instance comes first: a later launch hands over its arguments and
  // ends before anything else of the application starts, logging included.
  // The running instance's shell is reached through this slot once it exists.
  struct Hub {
    std::mutex mutex;
    std::function<void(single_instance::Launch)> handler;
  };
  auto hub = std::make_shared<Hub>();
  const auto dir = single_instance::instance_dir(identifier);
  if (!dir) {
    std::fprintf(stderr, "Error: single instance: %s\n", dir.error().c_str());
    return 1;
  }
  auto acquired = single_instance::acquire(dir.value(), {args, current_dir()}, [hub](single_instance::Launch launch) {
    // The listener thread only queues the work: it runs on the executor.
    runtime::post([hub, launch = std::move(launch)] {
      std::function<void(single_instance::Launch)> handler;
      {
        std::lock_guard lock(hub->mutex);
        handler = hub->handler;
      }
      if (handler) handler(launch);
    });
  });
  if (!acquired) {
    std::fprintf(stderr, "Error: single instance: %s\n", acquired.error().c_str());
    return 1;
  }
  if (std::holds_alternative<single_instance::HandedOver>(acquired.value())) return 0;
  auto instance_guard = std::get<std::unique_ptr<single_instance::Primary>>(std::move(acquired).value());

  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("Error: cannot open a display for the window\n", stderr);
    return 1;
  }

  // Shared state: the application handle holds the one AppState.
  auto emitter = std::make_shared<ShellEmitter>();
  lib::AppConfig config = app::core_config_for(context.env);
  config.version = context.identity.version;
  config.emitter = emitter;
  const std::string window_label = context.window.label;
  config.permission_check = [window_label](const lib::CommandCall& call) { return admits(call, window_label); };
  const lib::AppHandle app(config);
  app::install_platform_services(app, identifier);
  const auto& folders = command_kit::app_folders(app);

  // Logging: standard output, the log file, and the interface's log event.
  logging::LogConfig log_config;
  log_config.log_dir = folders.log_dir().value_or(std::filesystem::path());
  log_config.file_stem = context.identity.product_name;
  log_config.on_event = [app](std::string message, int level) {
    nlohmann::ordered_json payload;
    payload["message"] = std::move(message);
    payload["level"] = level;
    (void)app.emit("log://log", payload);
  };
  logging::init(std::move(log_config));

  // Dialogs, the opener, self-update and process control need nothing here;
  // their operations are answered by the shell. Deep links: the links this
  // launch was started with, for the page to ask for.
  const auto data_dir = folders.data_dir();
  const auto cache_dir = folders.cache_dir();
  auto scope = std::make_shared<AssetScopeMatcher>(
      data_dir ? std::optional<std::filesystem::path>(data_dir.value()) : std::nullopt, cache_dir);
  (void)app.manage<commands::ipc_path::AssetScope>(scope);
  (void)app.manage<platform::FileDialogs>(std::make_shared<GtkFileDialogs>());

  ShellOptions shell_options;
  shell_options.automation = options.automation;
  shell_options.start_links = deep_links_in(args, context.deep_link_schemes);
  shell_options.program_path = running_program();
  if (data_dir) shell_options.web_data_dir = data_dir.value() / "webview";
  if (cache_dir) shell_options.web_cache_dir = *cache_dir / "webview";
  // The window-event handler (drops) and the command dispatcher live in the
  // shell.
  auto shell = std::make_unique<Shell>(context, app, scope, shell_options);
  emitter->attach(shell.get());

  {
    std::lock_guard lock(hub->mutex);
    hub->handler = [app, shell_ptr = shell.get(), schemes = context.deep_link_schemes](
                       const single_instance::Launch& launch) {
      on_second_instance(launch.args, [shell_ptr](std::string_view label) { return shell_ptr->find_window(label); });
      const auto links = deep_links_in(launch.args, schemes);
      if (!links.empty()) (void)app.emit("deep-link://new-url", nlohmann::ordered_json(links));
    };
  }

  // Ready: the window "main", then the setup hook.
  post_to_main([&shell, &app] {
    shell->create_main_window();
    (void)app::on_setup(app);
    startup_timing::mark("setup hook ran");
  });
  gtk_main();

  // Exit: the run marker goes, when this run wrote one.
  if (const auto marker = app.try_state<app::run_marker::RunMarkerState>()) app::run_marker::end_run(marker->data_dir());
  {
    std::lock_guard lock(hub->mutex);
    hub->handler = nullptr;
  }
  emitter->attach(nullptr);
  const int status = shell->exit_status();
  if (shell->restart_requested()) {
    // The new process must find no running instance: the guard goes first.
    instance_guard.reset();
    restart_program(shell_options.program_path, args, context.deep_link_schemes);
  }
  logging::flush();
  return status;
}

}  // namespace platform::gtk
