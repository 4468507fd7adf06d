/*
 * Parses minisign keys and signatures and checks a streamed file against them. Both parsers undo
 * two layers of Base64: the whole text decodes to a small file of lines, and its key or signature
 * lines decode again to fixed-size binary. StreamVerifier takes the parsed results, folds each
 * chunk into one running hash, and settles the outcome in finish(), so chunks must arrive in file
 * order and finish() comes last.
 */
#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace platform::updater {
namespace {

constexpr std::size_t k_max_key_text = 1024;
constexpr std::size_t k_max_signature_text = 4096;
constexpr std::string_view k_untrusted_prefix = "untrusted comment:";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";

bool sodium_ready() {
  // sodium_init gives 0 on the first start and 1 when already started, so both count as ready. The
  // static keeps the answer for later calls.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> decode_base64(std::string_view text) {
  // Base64 shrinks when decoded, so a buffer as long as the text is enough; resize then cuts it to
  // the real length.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // With a null end pointer, libsodium fails when any text is left undecoded, so trailing junk is
  // rejected. The listed whitespace characters are skipped.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// The views point into the given text, so the decoded string must outlive them. Trailing empty
// lines are dropped: "a\nb\n\n" gives two lines, while an empty line in the middle still counts.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Copies exactly N bytes with no length check; the parsers test the decoded size before they call
// it.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

base::Result<PublicKey, std::string> parse_public_key_base64(std::string_view text) {
  if (text.size() > k_max_key_text) return base::fail(std::string("invalid minisign public key: too long"));
  const auto file = decode_base64(text);
  if (!file) return base::fail(std::string("invalid minisign public key: not Base64"));
  const auto lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(k_untrusted_prefix))
    return base::fail(std::string("invalid minisign public key: expected a comment line and a key line"));
  const auto key = decode_base64(lines[1]);
  // 42 bytes are the 2-byte algorithm tag, the 8-byte key id and the 32-byte key, hence the
  // offsets 2 and 10 below.
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed")
    return base::fail(std::string("invalid minisign public key: not an Ed25519 key"));
  PublicKey out;
  copy_into(out.key_id, std::string_view(*key).substr(2, 8));
  copy_into(out.key, std::string_view(*key).substr(10, 32));
  return out;
}

base::Result<Signature, std::string> parse_signature_base64(std::string_view text) {
  if (text.size() > k_max_signature_text) return base::fail(std::string("invalid minisign signature: too long"));
  const auto file = decode_base64(text);
  if (!file) return base::fail(std::string("invalid minisign signature: not Base64"));
  const auto lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(k_untrusted_prefix) || !lines[2].starts_with(k_trusted_prefix))
    return base::fail(std::string("invalid minisign signature: expected four lines with the two comments"));
  const auto signature = decode_base64(lines[1]);
  // 74 bytes are 2 of tag, 8 of key id and 64 of signature.
  if (!signature || signature->size() != 74)
    return base::fail(std::string("invalid minisign signature: malformed signature line"));
  // This tag differs from the key's "Ed" only in case. finish() verifies over a digest, so a
  // signature made over the raw file could not match there.
  if (signature->substr(0, 2) != "ED")
    return base::fail(std::string("invalid minisign signature: only prehashed (ED) signatures are accepted"));
  const auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64)
    return base::fail(std::string("invalid minisign signature: malformed global signature line"));
  Signature out;
  copy_into(out.key_id, std::string_view(*signature).substr(2, 8));
  copy_into(out.signature, std::string_view(*signature).substr(10, 64));
  out.trusted_comment = std::string(lines[2].substr(k_trusted_prefix.size()));
  copy_into(out.global_signature, *global);
  return out;
}

struct StreamVerifier::State {
  crypto_generichash_state hash;
};

StreamVerifier::StreamVerifier(PublicKey key, Signature signature)
    : key_(key), signature_(std::move(signature)), state_(std::make_unique<State>()) {
  (void)sodium_ready();
  // A constructor cannot return an error, so finish() asks sodium_ready() again and reports a
  // failed start. The hash is unkeyed, and the output length given here must equal the one given
  // to crypto_generichash_final.
  crypto_generichash_init(&state_->hash, nullptr, 0, crypto_generichash_BYTES_MAX);
}

StreamVerifier::~StreamVerifier() = default;

void StreamVerifier::update(std::string_view bytes) {
  crypto_generichash_update(&state_->hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

base::Result<void, std::string> StreamVerifier::finish() {
  if (!sodium_ready()) return base::fail(std::string("signature check unavailable: libsodium did not start"));
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash_final(&state_->hash, digest.data(), digest.size());
  // The ids are only a hint to which key was used; comparing them first gives a clearer error than
  // a failed verification would.
  if (key_.key_id != signature_.key_id)
    return base::fail(std::string("the update's signature was made with another key than the app trusts"));
  if (crypto_sign_verify_detached(signature_.signature.data(), digest.data(), digest.size(), key_.key.data()) != 0)
    return base::fail(std::string("signature verification failed: the update does not match its signature"));
  // The global signature covers the 64 raw signature bytes followed by the comment text without
  // its "trusted comment: " prefix.
  std::string global_message(reinterpret_cast<const char*>(signature_.signature.data()), signature_.signature.size());
  global_message += signature_.trusted_comment;
  if (crypto_sign_verify_detached(signature_.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(global_message.data()),
                                  global_message.size(), key_.key.data()) != 0)
    return base::fail(std::string("signature verification failed: the trusted comment does not match its signature"));
  return {};
}

}  // namespace platform::updater
