#pragma once
// Whole-file digests, streamed in fixed-size chunks so memory use does not
// grow with the file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "base/io_error.hpp"
#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "runtime/task.hpp"

namespace hashing {

using HashResult = base::Result<std::string, base::IoError>;
/// Receives each chunk after it was hashed; a failure ends the hashing.
using ChunkCallback = std::function<base::Result<void, base::IoError>(std::span<const std::uint8_t>)>;

inline constexpr std::size_t k_sha256_buffer_bytes = 1'048'576;
inline constexpr std::size_t k_md5_buffer_bytes = 65'536;

/// Lower-case hexadecimal SHA-256 (64 characters) of the file's content.
HashResult sha256_file(const std::filesystem::path& path);

/// SHA-256 of everything read from `source` (closed when this returns), handing
/// each chunk to `on_chunk` so a file can be copied and hashed in one read.
HashResult sha256_reader(base::UniqueFd source, const ChunkCallback& on_chunk);

/// `sha256_file` on the blocking pool, awaited without holding an executor
/// thread. A task that fails instead of returning gives an I/O error
/// carrying the failure.
runtime::Task<HashResult> sha256_file_async(std::filesystem::path path);

/// MD5 of the file's content in standard Base64 with padding (24 characters).
HashResult md5_base64_file(const std::filesystem::path& path);

/// The same digests of bytes already in memory (an upload's body, hashed as
/// sent rather than read again).
std::string sha256_hex(std::span<const std::uint8_t> bytes);
std::string md5_base64(std::span<const std::uint8_t> bytes);

/// The Base64 MD5 an upload is checked against and the hexadecimal SHA-256
/// it is recorded with, of the same bytes.
struct DigestPair {
  std::string md5_base64;
  std::string sha256_hex;
};

/// Both digests in one pass over `bytes`: each chunk is fed to both while it
/// is still in the cache.
DigestPair md5_and_sha256(std::span<const std::uint8_t> bytes);

}  // namespace hashing
