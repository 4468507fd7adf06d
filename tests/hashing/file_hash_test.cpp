/*
 * Checks the file hashing functions against published digests and against each other. Small files
 * are written to a temporary folder and hashed by path, through an open descriptor with a callback
 * per chunk, from memory, or asynchronously; the forms have to agree on the same bytes. Sizes
 * around the buffer length cover the step from one chunk to the next. Failures come back as
 * values, so the tests look at the result before they read the digest or the error.
 */
#include "hashing/file_hash.hpp"

#include <fcntl.h>

#include <fstream>
#include <gtest/gtest.h>

#include "runtime/executor.hpp"
#include "support/temp_dir.hpp"

namespace {

// The stream is a temporary that closes at the end of its statement, so the bytes are on file
// before the path is returned and hashed.
std::filesystem::path write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// Wraps the descriptor at once, so ownership passes to the reader with the argument and the tests
// have nothing to close.
base::UniqueFd open_fd(const std::filesystem::path& path) { return base::UniqueFd(::open(path.c_str(), O_RDONLY)); }

TEST(FileHash, KnownDigests) {
  test_support::TempDir dir;
  const auto empty = write_file(dir.path() / "empty", "");
  const auto abc = write_file(dir.path() / "abc", "abc");
  EXPECT_EQ(hashing::sha256_file(empty).value(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hashing::md5_base64_file(empty).value(), "1B2M2Y8AsgTpgAmY7PhCfg==");
  EXPECT_EQ(hashing::sha256_file(abc).value(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hashing::md5_base64_file(abc).value(), "kAFQmDzST7DWlj99KOF/cg==");
}

// Both digest forms have to report the failed open as an error the caller can tell apart, not as
// the digest of empty input.
TEST(FileHash, MissingFileIsNotFound) {
  test_support::TempDir dir;
  const auto r = hashing::sha256_file(dir.path() / "nope");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_not_found());
  EXPECT_TRUE(hashing::md5_base64_file(dir.path() / "nope").error().is_not_found());
}

TEST(FileHash, ReaderHandsEveryChunkOnceAndMatchesTheFileDigest) {
  test_support::TempDir dir;
  // Exactly one buffer: one chunk, then the end-of-file read.
  const auto one_mib = write_file(dir.path() / "one", std::string(hashing::k_sha256_buffer_bytes, 'x'));
  std::vector<std::size_t> chunks;
  const auto r = hashing::sha256_reader(open_fd(one_mib), [&](std::span<const std::uint8_t> c) {
    // Recording sizes, not just a count, shows both how often the callback runs and that it gets
    // the full buffer. A call for the empty read at the end of the file would add a 0 to the list.
    chunks.push_back(c.size());
    return base::Result<void, base::IoError>();
  });
  ASSERT_TRUE(r);
  EXPECT_EQ(chunks, std::vector<std::size_t>{hashing::k_sha256_buffer_bytes});
  EXPECT_EQ(*r, hashing::sha256_file(one_mib).value());
}

TEST(FileHash, ReaderStopsAtTheCallbacksFailure) {
  test_support::TempDir dir;
  const auto two = write_file(dir.path() / "two", std::string(hashing::k_sha256_buffer_bytes + 10, 'y'));
  int calls = 0;
  // The file fills one buffer and leaves 10 bytes, so the callback accepts the first chunk and
  // fails on the second. Its own error has to come back unchanged, with no digest.
  const auto r = hashing::sha256_reader(open_fd(two), [&](std::span<const std::uint8_t>) {
    if (++calls == 2) return base::Result<void, base::IoError>(base::fail(base::IoError::other("disk full")));
    return base::Result<void, base::IoError>();
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "disk full");
  EXPECT_EQ(calls, 2);
}

TEST(FileHash, TheDigestPairMatchesEachDigestAlone) {
  // Empty, short, exactly one chunk, one byte past it, several chunks.
  for (const std::size_t size : {0UL, 3UL, 65'536UL, 65'537UL, 300'001UL}) {
    std::string bytes(size, '\0');
    // The pattern repeats every 251 bytes, which does not divide 65,536: the second chunk starts
    // 25 bytes into the pattern, with the value 12 where the first has 0. Hashing one chunk twice
    // or in the wrong order would therefore change the digest.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131) % 251);
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    const auto pair = hashing::md5_and_sha256(span);
    EXPECT_EQ(pair.md5_base64, hashing::md5_base64(span)) << size;
    EXPECT_EQ(pair.sha256_hex, hashing::sha256_hex(span)) << size;
  }
  const std::string abc = "abc";
  // The loop only compares the functions with each other; the known digests of "abc" would also
  // expose a mistake they share.
  const auto pair = hashing::md5_and_sha256({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
  EXPECT_EQ(pair.md5_base64, "kAFQmDzST7DWlj99KOF/cg==");
  EXPECT_EQ(pair.sha256_hex, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Runs the asynchronous form to its end on this thread; the digest and the not-found error both
// have to match the blocking form.
TEST(FileHash, AsyncFormGivesTheSameDigest) {
  test_support::TempDir dir;
  const auto abc = write_file(dir.path() / "abc", "abc");
  EXPECT_EQ(runtime::block_on(hashing::sha256_file_async(abc)).value(), hashing::sha256_file(abc).value());
  EXPECT_TRUE(runtime::block_on(hashing::sha256_file_async(dir.path() / "missing")).error().is_not_found());
}

}  // namespace
