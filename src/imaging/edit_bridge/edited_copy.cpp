#include "imaging/edit_bridge/edited_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/atomic_file.hpp"
#include "base/unique_fd.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/image_decode.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::edit_bridge::edited_copy {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

ImagingError os_failure(int err) { return ImagingError(io_error(std::error_code(err, std::generic_category()))); }

// System errors in the bridge's own form ("... (os error N)").
ImagingError io_failure(const base::IoError& error) {
  return error.code ? ImagingError(io_error(error.code)) : ImagingError(error);
}

bool is_hex_sha(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// The recorded hash, or empty when there is no readable, well-formed record.
std::string read_record(const fs::path& record) {
  const base::UniqueFd fd(::open(record.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  char buffer[80];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t n = ::read(fd.get(), buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  std::string_view text(buffer, size);
  if (text.ends_with('\n')) text.remove_suffix(1);
  return is_hex_sha(text) ? std::string(text) : std::string();
}

// Opens a regular file no larger than the cap.
base::Result<base::UniqueFd, ImagingError> open_bounded(const fs::path& source) {
  base::UniqueFd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::fail(os_failure(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail(os_failure(errno));
  if (!S_ISREG(info.st_mode)) return base::fail(os_failure(S_ISDIR(info.st_mode) ? EISDIR : EINVAL));
  if (static_cast<std::uint64_t>(info.st_size) > k_max_inbox_bytes) return base::fail(os_failure(EFBIG));
  return fd;
}

base::Result<std::vector<std::uint8_t>, ImagingError> read_bounded(const fs::path& source) {
  auto fd = open_bounded(source);
  if (!fd) return base::fail(std::move(fd).error());
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[256 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.value().get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(os_failure(errno));
    if (n == 0) break;
    // The file may grow after the size check.
    if (static_cast<std::uint64_t>(n) > k_max_inbox_bytes - bytes.size()) return base::fail(os_failure(EFBIG));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

base::Result<void, ImagingError> write_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  auto replacement = base::FileReplacement::begin(target, {base::Durability::Unflushed});
  if (!replacement) return base::fail(io_failure(replacement.error()));
  if (auto written = replacement.value().write(bytes); !written) return base::fail(io_failure(written.error()));
  if (auto done = replacement.value().commit(); !done) return base::fail(io_failure(done.error()));
  return {};
}

// Copies and hashes the source in one read.
base::Result<std::string, ImagingError> copy_jpeg(const fs::path& source, const fs::path& copy) {
  auto fd = open_bounded(source);
  if (!fd) return base::fail(std::move(fd).error());
  auto replacement = base::FileReplacement::begin(copy, {base::Durability::Unflushed});
  if (!replacement) return base::fail(io_failure(replacement.error()));
  std::uint64_t total = 0;
  auto& out = replacement.value();
  auto sha = hashing::sha256_reader(std::move(fd).value(), [&](std::span<const std::uint8_t> chunk) {
    total += chunk.size();
    if (total > k_max_inbox_bytes) return base::Result<void, base::IoError>(base::fail(base::IoError::from_errno(EFBIG)));
    return out.write(chunk);
  });
  if (!sha) return base::fail(io_failure(sha.error()));
  if (auto done = out.commit(); !done) return base::fail(io_failure(done.error()));
  return std::move(sha).value();
}

base::Result<PlacedCopy, ImagingError> reencode(const fs::path& source, const fs::path& copy) {
  auto bytes = read_bounded(source);
  if (!bytes) return base::fail(std::move(bytes).error());
  const auto format = media::format_for_path(source);
  if (!format) return base::fail(ImagingError(ImagingError::ImageCodec{"the image format could not be determined"}));
  auto decoded = media::decode_image(bytes.value(), *format);
  if (!decoded) return base::fail(ImagingError(ImagingError::ImageCodec{decoded.error()}));
  auto encoded = media::jpeg::encode(decoded.value().image, k_reencode_quality);
  if (!encoded) return base::fail(ImagingError(ImagingError::ImageCodec{encoded.error()}));
  if (auto written = write_file(copy, encoded.value()); !written) return base::fail(std::move(written).error());
  return PlacedCopy{hashing::sha256_hex(bytes.value()), hashing::sha256_hex(encoded.value())};
}

}  // namespace

fs::path source_record_path(const fs::path& copy) {
  auto record = copy;
  record += ".source-sha256";
  return record;
}

bool is_copy_of(const fs::path& copy, std::string_view sha) {
  struct stat info {};
  if (::stat(copy.c_str(), &info) != 0) return false;
  const auto recorded = read_record(source_record_path(copy));
  if (!recorded.empty()) return recorded == sha;
  const auto own = hashing::sha256_file(copy);
  return own && own.value() == sha;
}

base::Result<PlacedCopy, ImagingError> place_edited_copy(const fs::path& source, const fs::path& copy) {
  const auto record = source_record_path(copy);
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) return base::fail(os_failure(errno));
  PlacedCopy placed;
  if (media::formats::has_extension_in(source, media::formats::JPEG_EXTENSIONS)) {
    auto sha = copy_jpeg(source, copy);
    if (!sha) return base::fail(std::move(sha).error());
    placed = PlacedCopy{sha.value(), sha.value()};
  } else {
    auto made = reencode(source, copy);
    if (!made) return base::fail(std::move(made).error());
    placed = std::move(made).value();
  }
  const std::string line = placed.source_sha + "\n";
  if (auto written = write_file(record, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
      !written)
    return base::fail(std::move(written).error());
  return placed;
}

}  // namespace imaging::edit_bridge::edited_copy
