#pragma once
// An application wired to the Google stand-in: its endpoints, a keychain in
// memory, and a fake browser behind the opener.
#include <algorithm>
#include <chrono>
#include <sstream>
#include <vector>
#include <memory>
#include <string>

#include "integrations/google_calendar/state.hpp"
#include "lib/app_handle.hpp"
#include "lib/dispatch_probe.hpp"
#include "platform/memory_keychain.hpp"
#include "platform/opener.hpp"
#include "support/app_fixture.hpp"
#include "support/google_standin.hpp"
#include "support/temp_dir.hpp"
#include "tools/scripted_desktop.hpp"

namespace test_support {

// The Google account the calendar tests store and call with.
inline constexpr const char* k_account = "109876543210";

class GoogleCalendarApp {
 public:
  using Browser = harness::ScriptedDesktop::Browser;

  explicit GoogleCalendarApp(Browser browser = Browser::Follow,
                             std::chrono::milliseconds redirect_wait = std::chrono::seconds(5))
      : desktop_(std::make_shared<harness::ScriptedDesktop>(
            std::vector<platform::DialogAnswer>{}, [](std::string_view) {}, browser)),
        app_(app_at(dir_.path(), config_for(google_, redirect_wait))) {
    (void)app_.manage<platform::Opener>(desktop_);
    state_ = integrations::google_calendar::GoogleCalendarState::for_app(app_.config(), keychain_);
    (void)app_.manage(state_);
  }

  GoogleStandIn& google() { return google_; }
  const lib::AppHandle& app() const { return app_; }
  integrations::google_calendar::GoogleCalendarState& state() { return *state_; }
  platform::MemoryKeychain& keychain() { return *keychain_; }
  const std::filesystem::path& data_dir() const { return dir_.path(); }

  /// "resolved <json>" or "rejected <json>" of one command.
  std::string call(const std::string& command, const std::string& args) {
    return describe(call_command(app_, command, args));
  }

  /// Connects with the stand-in's client; `extra` adds members such as
  /// ,"loginHint":"..." to the arguments.
  /// Stores `sub` as connected with a refresh token the stand-in issued for
  /// `scope`, as an earlier sign-in would have left it.
  void store_account(const std::string& sub, const std::string& scope = GoogleStandIn::k_all_scopes) {
    const auto& store = state_->account_store;
    std::vector<std::string> scopes;
    std::istringstream words(scope);
    for (std::string word; words >> word;) scopes.push_back(word);
    (void)store.write_entry({sub, sub + "@example.com", google_.issue_refresh_token(sub, scope), scopes});
    auto index = store.read_index().value();
    if (std::find(index.begin(), index.end(), sub) == index.end()) index.push_back(sub);
    (void)store.write_index(index);
  }

  /// The arguments of a Calendar API command for `account`, with the
  /// stand-in's client; `extra` adds members such as ,"calendarId":"...".
  static std::string calendar_args(const std::string& account, const std::string& extra = "") {
    return std::string(R"({"accountId":")") + account + R"(","clientId":")" + GoogleStandIn::k_client_id +
           R"(","clientSecret":")" + GoogleStandIn::k_client_secret + "\"" + extra + "}";
  }

  std::string connect(const std::string& access, const std::string& extra = "") {
    return call("google_calendar_connect", std::string(R"({"clientId":")") + GoogleStandIn::k_client_id +
                                               R"(","clientSecret":")" + GoogleStandIn::k_client_secret +
                                               R"(","access":")" + access + "\"" + extra + "}");
  }

 private:
  static lib::AppConfig config_for(const GoogleStandIn& google, std::chrono::milliseconds redirect_wait) {
    lib::AppConfig config;
    config.google_base_url = google.base_url();
    config.google_redirect_wait = redirect_wait;
    return config;
  }

  TempDir dir_;
  GoogleStandIn google_;
  std::shared_ptr<platform::MemoryKeychain> keychain_ = std::make_shared<platform::MemoryKeychain>();
  std::shared_ptr<harness::ScriptedDesktop> desktop_;
  lib::AppHandle app_;
  std::shared_ptr<integrations::google_calendar::GoogleCalendarState> state_;
};

}  // namespace test_support
