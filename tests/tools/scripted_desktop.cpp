/*
 * Plays the desktop's part: dialog requests are written as JSON lines and answered from a queue,
 * and an opened URL can go to a fake browser that contacts a loopback listener. The answer script
 * is parsed into that queue before the object is built, one entry per dialog. One mutex covers the
 * queue, the line writer and the thread list during calls. Answers and browser actions run on
 * their own threads, which are started under the lock and joined by the destructor.
 */
#include "tools/scripted_desktop.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "http_client/http_client.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"

namespace harness {
namespace {

using Json = nlohmann::ordered_json;

std::string_view kind_text(platform::DialogKind kind) {
  switch (kind) {
    case platform::DialogKind::OpenFiles: return "openFiles";
    case platform::DialogKind::OpenFolder: return "openFolder";
    case platform::DialogKind::Save: return "save";
  }
  // Reached just for a value outside the listed kinds, so the function returns text in that case
  // too.
  return "unknown";
}

std::string request_line(const platform::DialogRequest& request) {
  Json dialog;
  dialog["kind"] = kind_text(request.kind);
  // An absent title or file name is written as null, not left out, so each dialog line has the
  // same keys.
  dialog["title"] = request.title ? Json(*request.title) : Json(nullptr);
  Json filters = Json::array();
  for (const auto& filter : request.filters) filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  dialog["filters"] = std::move(filters);
  dialog["fileName"] = request.file_name ? Json(*request.file_name) : Json(nullptr);
  // The replace handler turns invalid UTF-8 into U+FFFD. The default handler would throw on a
  // title or file name with such bytes.
  return Json{{"dialog", std::move(dialog)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

base::Result<platform::DialogLocation, std::string> location_of(const Json& value) {
  if (!value.is_string()) return base::fail(std::string("a location is a string"));
  const auto text = value.get<std::string>();
  if (text.starts_with("/")) return platform::DialogLocation{std::filesystem::path(text)};
  return platform::DialogLocation{text};
}

// Sends `request` to 127.0.0.1:`port` and reads until the peer closes.
void send_raw(std::uint16_t port, std::string_view request) {
  const base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return;
  if (request.empty()) return;  // closes without sending a byte
  (void)::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  // Reads until recv gives 0 at the peer's close, or -1 on an error. Closing with unread bytes
  // would reset the connection on Linux instead of ending it normally.
  while (::recv(fd.get(), buffer, sizeof buffer, 0) > 0) {
  }
}

// Gives 0 when the URL has no query, no redirect_uri, or one that does not start with the loopback
// prefix.
std::uint16_t redirect_port(std::string_view url) {
  const auto mark = url.find('?');
  if (mark == std::string_view::npos) return 0;
  const auto params = integrations::google_calendar::parse_query_params(url.substr(mark + 1));
  const auto uri = params.find("redirect_uri");
  constexpr std::string_view k_prefix = "http://127.0.0.1:";
  if (uri == params.end() || !uri->second.starts_with(k_prefix)) return 0;
  // stoul stops at the first character that is not a digit, so "4711/back" after the prefix gives
  // 4711.
  return static_cast<std::uint16_t>(std::stoul(uri->second.substr(k_prefix.size())));
}

// Loads the consent page, which answers with a redirect as a user's consent
// would, and loads the redirect's target: the application's listener.
void follow_sign_in(const std::string& url) {
  http_client::ClientSettings settings = http_client::api_settings();
  // The client must hand back the redirect itself: its Location header is read below and then
  // loaded as a second request.
  settings.follow_redirects = false;
  auto client = http_client::Client::build(settings);
  // A failure at this or a later step ends the sign-in silently, and the application's listener
  // simply gets no request.
  if (!client) return;
  http_client::Request page;
  page.url = url;
  const auto answer = client.value().send(page);
  if (!answer) return;
  const auto location = answer.value().header("Location");
  if (!location) return;
  http_client::Request redirect;
  redirect.url = std::string(*location);
  (void)client.value().send(redirect);
}

}  // namespace

base::Result<ScriptedDesktop::Browser, std::string> ScriptedDesktop::parse_browser(std::string_view name) {
  if (name == "follow") return Browser::Follow;
  if (name == "slash") return Browser::Slash;
  if (name == "method-only") return Browser::MethodOnly;
  if (name == "nothing") return Browser::Nothing;
  return base::fail("unknown browser `" + std::string(name) + "`, expected follow, slash, method-only or nothing");
}

base::Result<std::vector<platform::DialogAnswer>, std::string> ScriptedDesktop::parse_answers(std::string_view script) {
  std::vector<platform::DialogAnswer> answers;
  std::size_t number = 0;
  while (!script.empty()) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // line in the script.
    ++number;
    const auto end = script.find('\n');
    const auto line = script.substr(0, end);
    // Without a line feed, end is npos and end + 1 would wrap to 0, which would start the script
    // over and loop forever. The empty view ends the loop instead.
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const auto fail = [number](const std::string& why) { return base::fail("line " + std::to_string(number) + ": " + why); };
    // With exceptions turned off, bad JSON comes back as a discarded value. Text after the first
    // value counts as bad too, so a line holding "/a" "/b" fails.
    const auto value = Json::parse(line, nullptr, false);
    if (value.is_discarded()) return fail("not one JSON value");
    if (value.is_null()) {
      // A cancel takes up a queue entry of its own. It differs from `[]`, which becomes an answer
      // with an empty list of locations.
      answers.emplace_back(std::nullopt);
      continue;
    }
    std::vector<platform::DialogLocation> locations;
    // A single value is wrapped in an array so that one loop handles both forms. The conditional
    // yields a temporary, which the range-for keeps alive until the loop ends.
    for (const auto& item : value.is_array() ? value : Json::array({value})) {
      auto location = location_of(item);
      if (!location) return fail(location.error());
      locations.push_back(std::move(location).value());
    }
    answers.emplace_back(std::move(locations));
  }
  return answers;
}

ScriptedDesktop::ScriptedDesktop(std::vector<platform::DialogAnswer> answers,
                                 std::function<void(std::string_view)> write_line, Browser browser)
    : answers_(answers.begin(), answers.end()), write_line_(std::move(write_line)), browser_(browser) {}

// Destroying a thread that is still joinable would terminate the program, so each one is joined,
// and a completion that blocks holds up the destructor. The list is walked without the mutex: no
// other call may be running by now.
ScriptedDesktop::~ScriptedDesktop() {
  for (auto& thread : threads_) thread.join();
}

void ScriptedDesktop::show(platform::DialogRequest request, platform::DialogCompletion complete) {
  // Writing the request and taking its answer under one lock keeps both in the same order when
  // dialogs are opened from several threads.
  const std::lock_guard lock(mutex_);
  write_line_(request_line(request));
  if (answers_.empty()) return;  // dropped: the caller's channel closes
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  // The completion runs on a thread that does not hold the mutex, so it can open another dialog
  // without a deadlock. The lambda is mutable because the answer is moved out of its capture.
  threads_.emplace_back([answer = std::move(answer), complete = std::move(complete)]() mutable {
    complete(std::move(answer));
  });
}

base::Result<void, std::string> ScriptedDesktop::open_path(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  write_line_(Json{{"opener", {{"openPath", base::display_path(path)}}}}.dump());
  return {};
}

base::Result<void, std::string> ScriptedDesktop::reveal_item(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  write_line_(Json{{"opener", {{"revealItem", base::display_path(path)}}}}.dump());
  return {};
}

}  // namespace harness

namespace harness {

// Success means that the line was written and the browser action, if one is set, was started. What
// the browser thread meets later is not reported. A URL without a query is printed whole, since
// find then gives npos.
base::Result<void, std::string> ScriptedDesktop::open_url(std::string_view url) {
  const std::lock_guard lock(mutex_);
  // The query carries the sign-in's state: it stays out of the transcript.
  write_line_(Json{{"opener", {{"openUrl", std::string(url.substr(0, url.find('?')))}}}}.dump());
  // The view may end with this call, so the threads get an owned copy or just the port read from
  // it beforehand.
  const std::string target(url);
  switch (browser_) {
    case Browser::None: break;
    case Browser::Follow: threads_.emplace_back([target] { follow_sign_in(target); }); break;
    case Browser::Slash:
      threads_.emplace_back([port = redirect_port(target)] { send_raw(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
      break;
    case Browser::MethodOnly:
      // Sends one line with neither target nor version and no blank line after it, so the request
      // stays incomplete.
      threads_.emplace_back([port = redirect_port(target)] { send_raw(port, "GET\r\n"); });
      break;
    case Browser::Nothing: threads_.emplace_back([port = redirect_port(target)] { send_raw(port, ""); }); break;
  }
  return {};
}

}  // namespace harness
