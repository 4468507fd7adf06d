/*
 * Keeps one application's configuration and state in a shared block that copies of the handle
 * point to, and sends events to the configured emitter. Managed objects are stored without their
 * static type under a type index, and the header's templates cast them back. One mutex guards that
 * map; the configuration is set at construction and then only read.
 */
#include "lib/app_handle.hpp"

#include <mutex>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "http_client/http_client.hpp"

#ifndef LF_APP_VERSION
#define LF_APP_VERSION "0.0.0"
#endif

namespace lib {

std::string_view package_version() { return LF_APP_VERSION; }

std::string_view build_service_api_base_url() { return http_client::build_api_base_url(); }

std::filesystem::path program_resource_dir() {
  std::error_code error;
  // Linux exposes the running program as this symbolic link. The error_code overload reports a
  // failed read as an empty path instead of throwing.
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !self.has_parent_path()) return {};
  return self.parent_path();
}

struct AppHandle::Inner {
  explicit Inner(AppConfig c) : config(std::move(c)), state(std::make_shared<AppState>()) {}
  AppConfig config;
  std::shared_ptr<AppState> state;
  std::mutex managed_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> managed;
};

AppHandle::AppHandle(AppConfig config) : inner_(std::make_shared<Inner>(std::move(config))) {
  // Registering the same object under its type makes try_state<AppState>() and app_state() agree,
  // and a later manage() of another AppState returns false. No lock is needed, as no other handle
  // exists yet.
  inner_->managed.emplace(typeid(AppState), inner_->state);
}

const AppConfig& AppHandle::config() const { return inner_->config; }

AppState& AppHandle::app_state() const { return *inner_->state; }

bool AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> state) const {
  std::lock_guard lock(inner_->managed_mutex);
  return inner_->managed.try_emplace(type, std::move(state)).second;
}

std::shared_ptr<void> AppHandle::find_erased(std::type_index type) const {
  std::lock_guard lock(inner_->managed_mutex);
  const auto it = inner_->managed.find(type);
  return it == inner_->managed.end() ? nullptr : it->second;
}

base::Result<void, std::string> AppHandle::emit(std::string_view name, const nlohmann::ordered_json& payload) const {
  if (!is_valid_event_name(name)) return base::fail("invalid event name `" + std::string(name) + "`");
  std::string text;
  // The JSON library throws on strings that are not valid UTF-8; the caller gets that as an error
  // text.
  try {
    text = payload.dump();
  } catch (const nlohmann::ordered_json::exception& e) {
    return base::fail(std::string(e.what()));
  }
  // Checked last, so a bad name or payload fails even when there is no emitter to receive it.
  if (!inner_->config.emitter) return {};
  return inner_->config.emitter->deliver(name, text);
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace lib
