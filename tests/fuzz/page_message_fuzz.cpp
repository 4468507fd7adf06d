// The reader of the page's messages over arbitrary text: it measures before
// it parses, so no input may exhaust the stack or be taken for a call it is
// not.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/call_json.hpp"
#include "platform/gtk/ipc_message.hpp"

namespace {

std::size_t depth_of(const nlohmann::ordered_json& value) {
  std::size_t deepest = 0;
  if (value.is_structured())
    for (const auto& item : value) deepest = std::max(deepest, depth_of(item));
  return value.is_structured() ? deepest + 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = lib::parse_call_json(text);
  if (parsed && depth_of(parsed.value()) > lib::k_max_call_depth) __builtin_trap();
  const auto call = platform::gtk::parse_ipc_message(text, "token");
  // A call is only ever read from an object that carries the token.
  if (call && (!parsed || !parsed.value().is_object() || parsed.value().value("token", "") != "token"))
    __builtin_trap();
  if (call && call.value().args == nullptr) __builtin_trap();
  return 0;
}
