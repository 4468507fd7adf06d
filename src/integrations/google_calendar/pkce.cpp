/*
 * Draws the random tokens of a sign-in and derives the hash that commits to one of them. The
 * verifier and the state come from separate random_token calls, so neither reveals the other; a
 * failed draw is passed up as the error.
 */
#include "integrations/google_calendar/pkce.hpp"

#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>

#include "integrations/google_calendar/oauth_codec.hpp"

namespace integrations::google_calendar {
namespace {

// Encoded, 32 bytes make 43 characters, the shortest verifier PKCE allows, so a smaller number
// would break it.
constexpr std::size_t k_random_bytes = 32;

// Never falls back to a weaker source: a sign-in without real randomness is
// refused.
base::Result<std::string, errors::GoogleCalendarError> random_token() {
  std::array<std::uint8_t, k_random_bytes> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
    return base::fail(errors::GoogleCalendarError::other("the secure random source failed"));
  return base64url_encode(bytes);
}

}  // namespace

std::string pkce_challenge(std::string_view verifier) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  // Hashes the verifier's characters, not the 32 bytes behind them, since the text is what the
  // server gets to compare.
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest.data());
  return base64url_encode(digest);
}

base::Result<PkcePair, errors::GoogleCalendarError> generate_pkce_pair() {
  auto verifier = random_token();
  if (!verifier) return base::fail(std::move(verifier).error());
  PkcePair pair;
  pair.verifier = std::move(verifier).value();
  pair.challenge = pkce_challenge(pair.verifier);
  return pair;
}

base::Result<std::string, errors::GoogleCalendarError> generate_csrf_state() { return random_token(); }

}  // namespace integrations::google_calendar
