/*
 * Wraps OpenSSL for MD5, random bytes and HMAC-SHA-256, and gives the results as Base64 or
 * lower-case hexadecimal text. An Md5 is constructed, fed through add and ended once by base64;
 * md5_base64 runs those steps for bytes already in memory. Construction and random_hex throw when
 * OpenSSL reports failure, while decode_content_md5 answers bad text with nothing.
 */
#include "tools/lf_object_store/digests.hpp"

#include <array>
#include <stdexcept>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace lf_object_store {
namespace {

std::string hex(const unsigned char* bytes, std::size_t size) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out += k_digits[bytes[i] >> 4];
    out += k_digits[bytes[i] & 0x0f];
  }
  return out;
}

std::string base64(const unsigned char* bytes, std::size_t size) {
  // Each started group of 3 bytes takes 4 characters: 16 bytes give 4 * (18 / 3) = 24.
  // EVP_EncodeBlock also writes a NUL after them, which lands on the string's own terminator and
  // is not in its count.
  std::string out(4 * ((size + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

bool is_base64_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

}  // namespace

struct Md5::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~State() { EVP_MD_CTX_free(context); }
};

Md5::Md5() : state_(std::make_unique<State>()) {
  if (state_->context == nullptr || EVP_DigestInit_ex(state_->context, EVP_md5(), nullptr) != 1)
    throw std::runtime_error("MD5 unavailable");
}

Md5::~Md5() = default;

void Md5::add(std::string_view bytes) { EVP_DigestUpdate(state_->context, bytes.data(), bytes.size()); }

std::string Md5::base64() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &size);
  // The namespace is spelled out because the member of the same name hides the free function.
  return lf_object_store::base64(digest.data(), size);
}

std::string md5_base64(std::string_view bytes) {
  Md5 md5;
  md5.add(bytes);
  return md5.base64();
}

std::optional<std::string> decode_content_md5(std::string_view text) {
  if (text.size() != 24 || text.substr(22) != "==") return std::nullopt;
  for (const char c : text.substr(0, 22))
    if (!is_base64_char(c)) return std::nullopt;
  std::array<unsigned char, 18> bytes{};
  // The decoder counts padding as zero bytes, so 24 characters give 18 bytes, of which the first
  // 16 are the digest.
  if (EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), 24) != 18)
    return std::nullopt;
  return std::string(reinterpret_cast<const char*>(bytes.data()), 16);
}

std::string random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes");
  return hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string upload_signature(std::string_view key, std::string_view method, std::string_view path,
                             std::string_view content_md5, std::int64_t expires) {
  std::string text;
  // Newlines keep the fields apart, and the expiry ends the text without one. A change to this
  // layout invalidates URLs already signed.
  text.append(method).append("\n").append(path).append("\n").append(content_md5).append("\n");
  text += std::to_string(expires);
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
       text.size(), mac.data(), &size);
  return hex(mac.data(), size);
}

bool same_text(std::string_view a, std::string_view b) {
  // Lengths are compared first because CRYPTO_memcmp reads the same count from both sides.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace lf_object_store
