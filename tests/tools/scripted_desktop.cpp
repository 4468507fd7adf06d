#include "tools/scripted_desktop.hpp"

#include <nlohmann/json.hpp>

#include "base/utf8.hpp"

namespace harness {
namespace {

using Json = nlohmann::ordered_json;

std::string_view kind_text(platform::DialogKind kind) {
  switch (kind) {
    case platform::DialogKind::OpenFiles: return "openFiles";
    case platform::DialogKind::OpenFolder: return "openFolder";
    case platform::DialogKind::Save: return "save";
  }
  return "unknown";
}

std::string request_line(const platform::DialogRequest& request) {
  Json dialog;
  dialog["kind"] = kind_text(request.kind);
  dialog["title"] = request.title ? Json(*request.title) : Json(nullptr);
  Json filters = Json::array();
  for (const auto& filter : request.filters) filters.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  dialog["filters"] = std::move(filters);
  dialog["fileName"] = request.file_name ? Json(*request.file_name) : Json(nullptr);
  return Json{{"dialog", std::move(dialog)}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

base::Result<platform::DialogLocation, std::string> location_of(const Json& value) {
  if (!value.is_string()) return base::fail(std::string("a location is a string"));
  const auto text = value.get<std::string>();
  if (text.starts_with("/")) return platform::DialogLocation{std::filesystem::path(text)};
  return platform::DialogLocation{text};
}

}  // namespace

base::Result<std::vector<platform::DialogAnswer>, std::string> ScriptedDesktop::parse_answers(std::string_view script) {
  std::vector<platform::DialogAnswer> answers;
  std::size_t number = 0;
  while (!script.empty()) {
    ++number;
    const auto end = script.find('\n');
    const auto line = script.substr(0, end);
    script = end == std::string_view::npos ? std::string_view() : script.substr(end + 1);
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    const auto fail = [number](const std::string& why) { return base::fail("line " + std::to_string(number) + ": " + why); };
    const auto value = Json::parse(line, nullptr, false);
    if (value.is_discarded()) return fail("not one JSON value");
    if (value.is_null()) {
      answers.emplace_back(std::nullopt);
      continue;
    }
    std::vector<platform::DialogLocation> locations;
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
                                 std::function<void(std::string_view)> write_line)
    : answers_(answers.begin(), answers.end()), write_line_(std::move(write_line)) {}

ScriptedDesktop::~ScriptedDesktop() {
  for (auto& thread : threads_) thread.join();
}

void ScriptedDesktop::show(platform::DialogRequest request, platform::DialogCompletion complete) {
  const std::lock_guard lock(mutex_);
  write_line_(request_line(request));
  if (answers_.empty()) return;  // dropped: the caller's channel closes
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  threads_.emplace_back([answer = std::move(answer), complete = std::move(complete)]() mutable {
    complete(std::move(answer));
  });
}

base::Result<void, std::string> ScriptedDesktop::open_path(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  write_line_(Json{{"opener", {{"openPath", base::display_path(path)}}}}.dump());
  return {};
}

}  // namespace harness
