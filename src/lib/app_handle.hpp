#pragma once
// The application handle: what commands, background tasks and the setup hook
// hold to reach the shared state, the managed state and the interface's
// events. Copies are cheap and all refer to the same application.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>

#include "base/result.hpp"
#include "lib/app_state.hpp"

namespace lib {

struct CommandCall;

/// The application's package version, e.g. "0.1.0".
std::string_view package_version();

/// The service's API base URL this build was configured with.
std::string_view build_service_api_base_url();

/// The folder of the program's resources, which the build places beside the
/// program (the editor plug-in's folder "lr-plugin" among them); empty when
/// the program's own path cannot be read.
std::filesystem::path program_resource_dir();

/// Delivers events to the interface: the desktop shell implements it with its
/// web view, tools and tests by printing or recording.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  /// Hands one event to every target, or says why it could not. Having no
  /// target is success.
  virtual base::Result<void, std::string> deliver(std::string_view name, std::string_view payload_json) = 0;
};

/// The shell's permission check: false refuses the call before it reaches the
/// dispatcher.
using PermissionCheck = std::function<bool(const CommandCall&)>;

struct AppConfig {
  std::string version = std::string(package_version());
  /// No emitter: events have no target.
  std::shared_ptr<EventEmitter> emitter;
  /// No check: every command is allowed.
  PermissionCheck permission_check;
  /// The service's API base URL the core calls (session windows). Tests and
  /// the test harness point it at a stand-in; the desktop shell never sets it.
  std::string service_api_base_url = std::string(build_service_api_base_url());
  /// Replaces Google's OAuth, token, revocation and Calendar API hosts with
  /// one base URL (a loopback stand-in) when not empty. Tests and the test
  /// harness set it; the desktop shell never does, and no setting or
  /// environment variable reaches it.
  std::string google_base_url;
  /// With `google_base_url`: how long a sign-in waits for the browser's
  /// redirect, so that a test of a browser that never comes back ends soon.
  std::chrono::milliseconds google_redirect_wait{5000};
  /// Where the program's resources are read from (`program_resource_dir`);
  /// empty: none can be found. The test harness points it at the checkout's
  /// copy.
  std::filesystem::path resource_dir = program_resource_dir();
  /// Lets gallery uploads go to http(s)://localhost or 127.0.0.1 (an
  /// object-storage stand-in) besides the public object-storage endpoints.
  /// Only tests and the test harness (`--set upload.allow_loopback=true`) set
  /// it; the desktop shell never does, and no setting or environment variable
  /// reaches it.
  bool allow_loopback_upload_urls = false;
  /// Lets the model installer download from http(s)://localhost or 127.0.0.1
  /// (the service stand-in of a local build) besides the public
  /// object-storage endpoints. Set from the build's environment
  /// (`app::core_config_for`): a local build's program sets it, a qa or prod
  /// build's never does, and no setting or environment variable reaches it.
  bool allow_loopback_model_urls = false;
};

class AppHandle {
 public:
  /// A new application whose managed state already holds one `AppState`.
  explicit AppHandle(AppConfig config = {});

  const AppConfig& config() const;
  AppState& app_state() const;

  /// Registers `state` as the managed state of its type. False, and `state`
  /// is dropped, when one of that type is registered already.
  template <class S>
  bool manage(std::shared_ptr<S> state) const {
    return manage_erased(typeid(S), std::move(state));
  }

  /// The managed state of type S, or null when none is registered. Managed
  /// state is never removed, so the object lives as long as any handle.
  template <class S>
  std::shared_ptr<S> try_state() const {
    return std::static_pointer_cast<S>(find_erased(typeid(S)));
  }

  /// Emits one event to every target: checks the name, writes the payload as
  /// JSON and delivers it. An error text when any of that fails.
  base::Result<void, std::string> emit(std::string_view name, const nlohmann::ordered_json& payload) const;

 private:
  struct Inner;
  bool manage_erased(std::type_index type, std::shared_ptr<void> state) const;
  std::shared_ptr<void> find_erased(std::type_index type) const;

  std::shared_ptr<Inner> inner_;
};

/// The shell's rule for event names: non-empty, ASCII letters, digits, '-',
/// '/', ':' and '_'.
bool is_valid_event_name(std::string_view name);

}  // namespace lib
