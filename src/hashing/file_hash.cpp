/*
 * Computes SHA-256 and MD5 digests with OpenSSL and returns them as hexadecimal or Base64 text.
 * File and descriptor input goes through one read loop, `digest_fd`, which yields raw bytes for
 * the encoders; in-memory input skips the loop and reports no errors. Descriptors and digest
 * contexts have owning wrappers, so an early error return releases them too.
 */
#include "hashing/file_hash.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "runtime/blocking.hpp"

namespace hashing {
namespace {

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

base::Result<base::UniqueFd, base::IoError> open_for_reading(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // `errno` is read at once, before another call can overwrite it.
  if (fd < 0) return base::fail(base::IoError::from_errno(errno));
  // The whole file is read once, front to back.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return base::UniqueFd(fd);
}

// Feeds every byte of `fd` to `md`, calling `on_chunk` after each read, and
// returns the raw digest.
base::Result<std::vector<std::uint8_t>, base::IoError> digest_fd(int fd, const EVP_MD* md, std::size_t buffer_bytes,
                                                                  const ChunkCallback* on_chunk) {
  // Reading starts at the descriptor's current position, and closing it stays with the caller.
  MdCtx ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
    return base::fail(base::IoError::other("digest initialisation failed"));
  std::vector<std::uint8_t> buffer(buffer_bytes);
  for (;;) {
    // A read may return less than the buffer holds. With a 1,048,576-byte buffer, 2,500,000 bytes
    // take at least three reads, the last giving at most 402,848 bytes if the others were full.
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0) {
      // A signal interrupted the read before any data came, so it is simply retried.
      if (errno == EINTR) continue;
      return base::fail(base::IoError::from_errno(errno));
    }
    if (n == 0) break;
    const auto chunk = std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n));
    // Hashing comes before the callback. The chunk points into the reused buffer, so a callback
    // that needs the bytes later must copy them.
    EVP_DigestUpdate(ctx.get(), chunk.data(), chunk.size());
    if (on_chunk != nullptr) {
      if (auto r = (*on_chunk)(chunk); !r) return base::fail(std::move(r).error());
    }
  }
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx.get(), digest.data(), &len);
  // The buffer has room for the largest digest; this trims it to the real length, 32 bytes for
  // SHA-256 or 16 for MD5.
  digest.resize(len);
  return digest;
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char k_digits[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The high half of the byte comes first: 0xAF becomes "af".
    out[2 * i] = k_digits[bytes[i] >> 4];
    out[2 * i + 1] = k_digits[bytes[i] & 0x0F];
  }
  return out;
}

std::string to_base64(std::span<const std::uint8_t> bytes) {
  // Each started group of three bytes takes four characters: 16 MD5 bytes give 4 * ((16 + 2) / 3)
  // = 24. OpenSSL also writes a closing NUL, which lands on the string's own terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::vector<std::uint8_t> digest_bytes(std::span<const std::uint8_t> bytes, const EVP_MD* md) {
  std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  // One-shot EVP digests of in-memory bytes cannot fail short of an
  // allocation failure, which the process does not survive anyway.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, md, nullptr);
  digest.resize(len);
  return digest;
}

}  // namespace

std::string sha256_hex(std::span<const std::uint8_t> bytes) { return to_hex(digest_bytes(bytes, EVP_sha256())); }

std::string md5_base64(std::span<const std::uint8_t> bytes) { return to_base64(digest_bytes(bytes, EVP_md5())); }

DigestPair md5_and_sha256(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t k_chunk = 64 * 1024;
  MdCtx md5(EVP_MD_CTX_new());
  MdCtx sha256(EVP_MD_CTX_new());
  // As with the one-shot digests above, only a failed allocation could make
  // these fail.
  EVP_DigestInit_ex(md5.get(), EVP_md5(), nullptr);
  EVP_DigestInit_ex(sha256.get(), EVP_sha256(), nullptr);
  // 150,000 bytes are fed as 65,536, 65,536 and 18,928. Empty input skips the loop and yields the
  // digests of no data.
  for (std::size_t at = 0; at < bytes.size(); at += k_chunk) {
    const auto chunk = bytes.subspan(at, std::min(k_chunk, bytes.size() - at));
    EVP_DigestUpdate(md5.get(), chunk.data(), chunk.size());
    EVP_DigestUpdate(sha256.get(), chunk.data(), chunk.size());
  }
  // Finalising ends a context's use, so this runs once for each, after the last update.
  const auto finish = [](EVP_MD_CTX* ctx) {
    std::vector<std::uint8_t> digest(EVP_MAX_MD_SIZE);
    unsigned len = 0;
    EVP_DigestFinal_ex(ctx, digest.data(), &len);
    digest.resize(len);
    return digest;
  };
  return DigestPair{to_base64(finish(md5.get())), to_hex(finish(sha256.get()))};
}

HashResult sha256_file(const std::filesystem::path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return base::fail(std::move(fd).error());
  // The null callback means hash only; `fd` stays open until this function returns.
  auto digest = digest_fd(fd->get(), EVP_sha256(), k_sha256_buffer_bytes, nullptr);
  if (!digest) return base::fail(std::move(digest).error());
  return to_hex(*digest);
}

HashResult sha256_reader(base::UniqueFd source, const ChunkCallback& on_chunk) {
  // When this fails, `on_chunk` may already have received earlier chunks, so a copy being written
  // from them is incomplete.
  auto digest = digest_fd(source.get(), EVP_sha256(), k_sha256_buffer_bytes, &on_chunk);
  if (!digest) return base::fail(std::move(digest).error());
  return to_hex(*digest);
}

runtime::Task<HashResult> sha256_file_async(std::filesystem::path path) {
  // Capturing `path` by reference works because it is a by-value parameter kept in the coroutine
  // frame, which outlives the awaited task.
  auto outcome = co_await runtime::spawn_blocking([&] { return sha256_file(path); });
  // Two layers of failure: the outer one is the task itself failing, while an I/O error from
  // `sha256_file` sits in the inner result and passes through unchanged.
  if (!outcome) co_return base::fail(base::IoError::other(std::move(outcome).error().message));
  co_return std::move(outcome).value();
}

HashResult md5_base64_file(const std::filesystem::path& path) {
  auto fd = open_for_reading(path);
  if (!fd) return base::fail(std::move(fd).error());
  auto digest = digest_fd(fd->get(), EVP_md5(), k_md5_buffer_bytes, nullptr);
  if (!digest) return base::fail(std::move(digest).error());
  return to_base64(*digest);
}

}  // namespace hashing
