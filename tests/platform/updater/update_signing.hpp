/*
 * Builds keys and signatures in minisign's text layout with libsodium. A signer draws a fresh key
 * pair and key id when constructed, so two signers never stand in for each other. Signing makes
 * two signatures: one over a digest of the file, and one over that signature plus the trusted
 * comment, which ties the comment to the file.
 */
#pragma once
// Makes minisign keys and signatures the way the release process does, so
// the updater's tests check real signatures.
#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace test_support {

inline std::string base64(std::string_view bytes) {
  // The encoded length counts a terminating NUL: three bytes ask for 5 characters, and 4 remain
  // after the resize below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

class UpdateSigner {
 public:
  UpdateSigner() {
    // A second signer in the same process gets 1 here, which means already initialised; only a
    // negative result is a failure.
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  /// The Base64 of the public-key file, as the application context holds it.
  std::string pubkey() const {
    // 2 + 8 + 32 = 42 bytes, which encode to 56 characters without padding.
    const std::string key_line = base64(bytes("Ed") + bytes(key_id_) + bytes(public_key_));
    return base64("untrusted comment: minisign public key\n" + key_line + "\n");
  }

  /// The Base64 of the signature file of `file`, as the feed carries it.
  std::string sign(std::string_view file, std::string trusted_comment = "timestamp:1700000000\tfile:update.zip") const {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                       nullptr, 0);
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
    // Raw signature bytes come first, then the comment without its "trusted comment: " prefix.
    const std::string global_message = bytes(signature) + trusted_comment;
    std::array<unsigned char, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret_key_.data());
    last_trusted_comment_ = trusted_comment;
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64(bytes("ED") + bytes(key_id_) + bytes(signature)) + "\ntrusted comment: " + trusted_comment +
                  "\n" + base64(bytes(global)) + "\n");
  }

 private:
  static std::string bytes(std::string_view text) { return std::string(text); }
  // The length comes from the array type, so zero bytes inside a key or signature are kept.
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& data) {
    return std::string(reinterpret_cast<const char*>(data.data()), N);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
  mutable std::string last_trusted_comment_;
};

}  // namespace test_support
