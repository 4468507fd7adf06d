/*
 * Grows the JSON buffer and renders strings into worst-case space, committing only the bytes
 * actually written.
 */
#include "cache/manifest/json_text.hpp"

#include <cstdlib>
#include <new>

#include "base/json_string.hpp"
#include "base/utf8.hpp"

namespace cache::manifest {

JsonText::~JsonText() { std::free(data_); }

void JsonText::grow(std::size_t n) {
  // Doubling starts from a 4096-byte floor; a larger request gets exactly what it needs. With 4000
  // of 4096 bytes used, asking for 10000 more finds 8192 too small and allocates 14000.
  std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
  if (capacity - size_ < n) capacity = size_ + n;
  auto* data = static_cast<char*>(std::realloc(data_, capacity));
  if (data == nullptr) throw std::bad_alloc();
  data_ = data;
  capacity_ = capacity;
}

std::optional<std::size_t> write_json_string(JsonText& out, std::string_view text, bool strict) {
  // A null end means ill-formed UTF-8; nothing is committed, so the size is unchanged.
  if (char* end = base::write_json_string(out.reserve(base::json_string_capacity(text.size())), text)) {
    out.commit(end);
    return std::nullopt;
  }
  if (strict) return base::first_invalid_utf8(text);
  // Rare: stored text is checked on the way in.
  const std::string repaired = base::utf8_lossy(text);
  out.commit(base::write_json_string(out.reserve(base::json_string_capacity(repaired.size())), repaired));
  return std::nullopt;
}

}  // namespace cache::manifest
