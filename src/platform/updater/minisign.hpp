#pragma once
// Checks of minisign signatures with libsodium: the prehashed Ed25519
// algorithm ("ED": the signature covers the BLAKE2b-512 digest of the file)
// and the global signature that binds the trusted comment to it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

/// A public key given as the Base64 text of a minisign public-key file
/// (comment line, key line).
base::Result<PublicKey, std::string> parse_public_key_base64(std::string_view text);

/// A signature given as the Base64 text of a minisign signature file (four
/// lines). Only the prehashed algorithm is accepted.
base::Result<Signature, std::string> parse_signature_base64(std::string_view text);

/// Hashes a file as it streams by, then checks its signature.
class StreamVerifier {
 public:
  StreamVerifier(PublicKey key, Signature signature);
  ~StreamVerifier();
  StreamVerifier(const StreamVerifier&) = delete;
  StreamVerifier& operator=(const StreamVerifier&) = delete;

  void update(std::string_view bytes);
  /// Once, after the last byte: the key ids, the file's signature and the
  /// trusted comment's signature must all match.
  base::Result<void, std::string> finish();

 private:
  struct State;
  PublicKey key_;
  Signature signature_;
  std::unique_ptr<State> state_;
};

}  // namespace platform::updater
