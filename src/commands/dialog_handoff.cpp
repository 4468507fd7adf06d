/*
 * Turns the location a native dialog returned into a local path. A plain path passes through
 * unchanged. A URL is taken apart from left to right (scheme, host, path) and refused at the first
 * part that does not fit; what remains is percent-decoded.
 */
#include "commands/dialog_handoff.hpp"

#include <string_view>

namespace commands::dialog_handoff {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

base::Result<std::filesystem::path, std::string> local_path(const platform::DialogLocation& location) {
  if (location.is_path()) return std::get<std::filesystem::path>(location.value);
  std::string_view url = std::get<std::string>(location.value);
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || !equals_ignoring_case(url.substr(0, colon), "file"))
    return base::fail(std::string("not a file URL"));
  auto rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return base::fail(std::string("file URL without an authority"));
  rest.remove_prefix(2);
  const auto slash = rest.find('/');
  const auto host = rest.substr(0, slash);
  if (!host.empty() && !equals_ignoring_case(host, "localhost"))
    return base::fail(std::string("file URL names another host"));
  if (slash == std::string_view::npos) return base::fail(std::string("file URL without a path"));
  auto encoded = rest.substr(slash);
  // The leading slash is kept, so the decoded path is absolute. Query and fragment are cut off
  // before decoding, so an encoded %3F stays part of the name.
  encoded = encoded.substr(0, encoded.find_first_of("?#"));
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    // An incomplete or non-hex escape is kept literally. "%41" becomes 4 * 16 + 1 = 65, "A";
    // decoded bytes are not scanned again, so "%2541" gives "%41".
    if (encoded[i] == '%' && i + 2 < encoded.size() && hex_value(encoded[i + 1]) >= 0 &&
        hex_value(encoded[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(encoded[i + 1]) * 16 + hex_value(encoded[i + 2]));
      i += 2;
    } else {
      decoded += encoded[i];
    }
  }
  if (decoded.find('\0') != std::string::npos) return base::fail(std::string("file URL holds a NUL byte"));
  return std::filesystem::path(decoded);
}

}  // namespace commands::dialog_handoff
