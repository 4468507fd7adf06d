#pragma once
// A growable, uninitialised text buffer and the JSON string writer the
// record writers share. Listing an engagement renders tens of megabytes of
// JSON; writing through a raw pointer keeps that cheaper than the listing's
// own query.
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace cache::manifest {

class JsonText {
 public:
  JsonText() = default;
  JsonText(const JsonText&) = delete;
  JsonText& operator=(const JsonText&) = delete;
  ~JsonText();

  /// Room for `n` more bytes; write them, then `commit` the end pointer.
  char* reserve(std::size_t n) {
    if (n > capacity_ - size_) grow(n);
    return data_ + size_;
  }
  void commit(char* end) { size_ = static_cast<std::size_t>(end - data_); }

  void put(std::string_view text) {
    char* p = reserve(text.size());
    std::memcpy(p, text.data(), text.size());
    size_ += text.size();
  }
  void put(char c) { *reserve(1) = c, ++size_; }

  std::string_view view() const { return {data_, size_}; }
  std::string str() const { return std::string(data_, size_); }

 private:
  void grow(std::size_t n);
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Writes `text` as a JSON string. Ill-formed UTF-8 is written as U+FFFD, as
/// `base::append_json_string` does, or, when `strict`, nothing is written and
/// the offset of the first bad byte is returned.
std::optional<std::size_t> write_json_string(JsonText& out, std::string_view text, bool strict);

}  // namespace cache::manifest
