// Reading the next photo's body while the current one is sent: the permit it
// holds, when it starts at all, and that its body is checked like an
// upload's own read.
#include "imaging/publish/read_ahead.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "hashing/file_hash.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
namespace s3 = imaging::publish::s3_upload;
using s3::ReadAhead;
using s3::UploadError;

constexpr const char* k_url = "http://127.0.0.1:9/bucket/IMG_0001.JPG";

std::span<const std::uint8_t> text_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class ReadAheadTest : public testing::Test {
 protected:
  ReadAheadTest() {
    settings_.permits = runtime::Semaphore::create(2);
    settings_.cancel = std::make_shared<std::atomic<bool>>(false);
    settings_.allow_loopback = true;
    // Larger than one hashing chunk.
    for (int i = 0; bytes_.size() < 300'000; ++i) bytes_ += "gallery photo bytes " + std::to_string(i) + "\n";
    std::ofstream(source_, std::ios::binary) << bytes_;
    md5_ = hashing::md5_base64(text_bytes(bytes_));
  }

  // The pool's job may hold the shared state a moment after the owner let go.
  bool permits_back(std::size_t expected) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (settings_.permits->available_permits() != expected && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return settings_.permits->available_permits() == expected;
  }

  test_support::TempDir dir_;
  std::filesystem::path source_ = dir_ / "IMG_0001.JPG";
  std::string bytes_;
  std::string md5_;
  s3::UploadSettings settings_;
};

TEST_F(ReadAheadTest, HoldsAPermitFromItsStartHandsItOverOnceAndGivesItBackWhenDropped) {
  auto ahead = ReadAhead::start(settings_, k_url, source_, md5_);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(settings_.permits->available_permits(), 1U);
  auto body = ahead->take();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->bytes, bytes_);

  auto permit = ahead->take_permit();
  EXPECT_TRUE(permit);
  EXPECT_FALSE(ahead->take_permit());
  ahead.reset();
  EXPECT_EQ(settings_.permits->available_permits(), 1U);  // the upload holds it now
  permit.reset();
  EXPECT_TRUE(permits_back(2));

  // Dropped unused, perhaps while still reading: the permit comes back.
  ahead = ReadAhead::start(settings_, k_url, source_, md5_);
  ASSERT_TRUE(ahead);
  ahead.reset();
  EXPECT_TRUE(permits_back(2));
}

TEST_F(ReadAheadTest, TheBodyIsCheckedLikeAnUploadsOwnRead) {
  auto ahead = ReadAhead::start(settings_, k_url, source_, hashing::md5_base64(text_bytes(std::string("other"))));
  ASSERT_TRUE(ahead);
  // Whichever side reads it, the result is the same; wait for the pool here.
  std::optional<base::Result<s3::CheckedBody, UploadError>> body;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!(body = ahead->try_take()) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(body);
  ASSERT_FALSE(*body);
  EXPECT_TRUE(std::holds_alternative<UploadError::ContentMd5Mismatch>(body->error().value));

  ahead = ReadAhead::start(settings_, k_url, dir_ / "missing.jpg", md5_);
  ASSERT_TRUE(ahead);
  const auto missing = ahead->take();
  ASSERT_FALSE(missing);
  const auto* read = std::get_if<UploadError::SourceRead>(&missing.error().value);
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->error.is_not_found());
}

TEST_F(ReadAheadTest, NothingStartsForAPhotoThatCouldNotBeSentNow) {
  struct Case {
    const char* name;
    std::function<void(s3::UploadSettings&)> arrange;
    std::string url;
  };
  const std::vector<Case> cases{
      {"refused URL", [](s3::UploadSettings&) {}, "https://uploads.example.com/bucket/IMG_0001.JPG"},
      {"cancel set", [](s3::UploadSettings& s) { s.cancel->store(true); }, k_url},
      {"no free permit", [](s3::UploadSettings&) {}, k_url},
  };
  for (const auto& c : cases) {
    s3::UploadSettings settings = settings_;
    settings.cancel = std::make_shared<std::atomic<bool>>(false);
    settings.permits = runtime::Semaphore::create(c.name == std::string("no free permit") ? 0 : 2);
    c.arrange(settings);
    const auto before = settings.permits->available_permits();
    EXPECT_FALSE(ReadAhead::start(settings, c.url, source_, md5_)) << c.name;
    EXPECT_EQ(settings.permits->available_permits(), before) << c.name;
  }
}

}  // namespace
