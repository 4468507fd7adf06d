#include "imaging/bucketing/service_text.hpp"

#include "base/control_escape.hpp"
#include "base/utf8.hpp"

namespace imaging::bucketing {

std::string quote_service_body(std::string_view body) {
  const bool cut = body.size() > k_max_quoted_body_bytes;
  std::string_view kept = body.substr(0, k_max_quoted_body_bytes);
  if (cut) {
    // Step back over the continuation bytes of a character the cut split.
    std::size_t end = kept.size();
    while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80 && kept.size() - end < 3) --end;
    kept = kept.substr(0, end);
  }
  const std::string text = base::utf8_lossy(kept);
  std::string out = base::escape_controls(text);
  if (cut) out += "…";
  return out;
}

}  // namespace imaging::bucketing
