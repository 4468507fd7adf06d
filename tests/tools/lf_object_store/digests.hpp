#pragma once
// The digests and signatures of the object-storage stand-in: the Base64 MD5
// that S3-style PUTs carry in "Content-MD5", and the HMAC that binds an
// upload URL to its method, path, Content-MD5 and expiry.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lf_object_store {

/// MD5 over bytes fed in pieces; `base64()` ends it.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;
  void add(std::string_view bytes);
  /// Standard Base64 of the 16-byte digest, padded (24 characters).
  std::string base64();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

std::string md5_base64(std::string_view bytes);

/// The 16 digest bytes of a Base64 Content-MD5, or nothing when the text is
/// not exactly that (24 characters of standard Base64 ending in "==").
std::optional<std::string> decode_content_md5(std::string_view text);

/// Lower-case hexadecimal of `bytes` random bytes from the system's source.
std::string random_hex(std::size_t bytes);

/// The signature an upload URL carries: HMAC-SHA-256 under `key` over the
/// method, the path, the Content-MD5 and the expiry, one per line, in
/// lower-case hexadecimal.
std::string upload_signature(std::string_view key, std::string_view method, std::string_view path,
                             std::string_view content_md5, std::int64_t expires);

/// Compares two texts in time that does not depend on where they differ.
bool same_text(std::string_view a, std::string_view b);

}  // namespace lf_object_store
