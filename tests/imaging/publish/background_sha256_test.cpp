// The SHA-256 of an upload's body, taken on the blocking pool while it is
// sent: the same digest whoever computes it, and a hash never asked for
// lets go of the buffer safely.
#include "imaging/publish/background_sha256.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "hashing/file_hash.hpp"

namespace {

using imaging::publish::s3_upload::BackgroundSha256;

std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(BackgroundSha256, GivesTheDigestOfTheBytesWhetherThePoolOrTheCallerHashes) {
  const std::string abc = "abc";
  std::string large;
  for (int i = 0; large.size() < 600'000; ++i) large += "gallery photo bytes " + std::to_string(i) + "\n";
  for (const std::string& bytes : {std::string(), abc, large}) {
    // Asked at once (the caller usually claims it) and after the pool had time.
    BackgroundSha256 at_once(as_bytes(bytes));
    EXPECT_EQ(at_once.get(), hashing::sha256_hex(as_bytes(bytes)));
    BackgroundSha256 later(as_bytes(bytes));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(later.get(), hashing::sha256_hex(as_bytes(bytes)));
  }
  EXPECT_EQ(BackgroundSha256(as_bytes(abc)).get(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(BackgroundSha256, ADigestNeverAskedForIsDoneWithTheBufferWhenDropped) {
  // A failed upload drops its hash and then its body; run many so some drop
  // before the pool started, some while it hashes.
  for (int i = 0; i < 200; ++i) {
    auto body = std::make_unique<std::string>(64 * 1024 + i, static_cast<char>('a' + i % 26));
    { const BackgroundSha256 dropped(as_bytes(*body)); }
    body.reset();
  }
}

}  // namespace
