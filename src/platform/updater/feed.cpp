/*
 * Turns a feed body into a FeedEntry, stopping at the first fault. The size is tested before the
 * JSON is parsed, the required texts are copied next, and their form is examined last. An entry
 * that is returned therefore has a version that parse_version accepts.
 */
#include "platform/updater/feed.hpp"

#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"
#include "platform/updater/version.hpp"

namespace platform::updater {
namespace {

base::Result<std::string, std::string> text_field(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
    return base::fail(std::string("the feed has no text \"") + key + "\"");
  return it->get<std::string>();
}

// A value of the wrong type counts as absent, so a number under "notes" does not reject the feed;
// an empty string is kept.
std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

base::Result<FeedEntry, std::string> parse_feed(std::string_view body) {
  if (body.size() > k_max_feed_bytes) return base::fail(std::string("the feed is larger than 64 KiB"));
  auto parsed = base::parse_strict_json(body);
  if (!parsed) return base::fail("the feed is not JSON: " + parsed.error());
  const auto& object = parsed.value();
  if (!object.is_object()) return base::fail(std::string("the feed is not a JSON object"));
  FeedEntry entry;
  for (auto [key, slot] : {std::pair{"version", &entry.version}, std::pair{"url", &entry.url},
                           std::pair{"signature", &entry.signature}}) {
    auto text = text_field(object, key);
    if (!text) return base::fail(text.error());
    *slot = std::move(text).value();
  }
  if (!parse_version(entry.version)) return base::fail("the feed's version is not a semantic version: " + entry.version);
  if (!entry.url.starts_with("https://") && !entry.url.starts_with("http://"))
    return base::fail(std::string("the feed's url is not an http(s) URL"));
  entry.notes = optional_text(object, "notes");
  entry.pub_date = optional_text(object, "pub_date");
  return entry;
}

}  // namespace platform::updater
