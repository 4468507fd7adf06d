/*
 * Keeps an image copy and a one-line hash file beside it in step, so that a later call can tell
 * which bytes the copy came from. place_edited_copy removes the old hash file, writes the copy and
 * then writes the new hash file; is_copy_of reads that file first and hashes the copy itself only
 * when no usable record is found. The two functions share nothing but these files on disk, so the
 * order of the writes is what keeps them consistent.
 */
#include "imaging/edit_bridge/edited_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/atomic_file.hpp"
#include "base/unique_fd.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::edit_bridge::edited_copy {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

ImagingError os_failure(int err) { return ImagingError(io_error(std::error_code(err, std::generic_category()))); }

// System errors in the bridge's own form ("... (os error N)").
ImagingError io_failure(const base::IoError& error) {
  // An error without a system code has no number to show, so it is passed on in its own form.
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
  // A good record is 64 digits and a newline, 65 bytes. The spare room exposes longer files: one
  // of 70 bytes, or one cut off at 80, fails the length check in is_hex_sha.
  char buffer[80];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t n = ::read(fd.get(), buffer + size, sizeof buffer - size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    size += static_cast<std::size_t>(n);
  }
  std::string_view text(buffer, size);
  // Only one newline is dropped; a "\r\n" ending leaves 65 characters, and the record then counts
  // as absent.
  if (text.ends_with('\n')) text.remove_suffix(1);
  return is_hex_sha(text) ? std::string(text) : std::string();
}

base::Result<void, ImagingError> write_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
  auto replacement = base::FileReplacement::begin(target, {base::Durability::Unflushed});
  if (!replacement) return base::fail(io_failure(replacement.error()));
  if (auto written = replacement.value().write(bytes); !written) return base::fail(io_failure(written.error()));
  if (auto done = replacement.value().commit(); !done) return base::fail(io_failure(done.error()));
  return {};
}

}  // namespace

fs::path source_record_path(const fs::path& copy) {
  auto record = copy;
  record += ".source-sha256";
  return record;
}

bool is_copy_of(const fs::path& copy, std::string_view sha) {
  // A record can outlive its copy, so the copy's existence is checked before the record is
  // believed.
  struct stat info {};
  if (::stat(copy.c_str(), &info) != 0) return false;
  const auto recorded = read_record(source_record_path(copy));
  // A well-formed record decides alone: the bytes of a re-encoded copy hash to something other
  // than `sha`. The comparison is exact, so `sha` must be in lower-case hex.
  if (!recorded.empty()) return recorded == sha;
  const auto own = hashing::sha256_file(copy);
  return own && own.value() == sha;
}

base::Result<PlacedCopy, ImagingError> place_edited_copy(std::span<const std::uint8_t> source,
                                                        std::string_view source_sha,
                                                        const inbox_edit::CheckedEdit& checked, const fs::path& copy) {
  const auto record = source_record_path(copy);
  // ENOENT is the normal case for a first copy. Any other failure stops here, while the old copy
  // and its record still match.
  if (::unlink(record.c_str()) != 0 && errno != ENOENT) return base::fail(os_failure(errno));
  // Both hashes start as the source's, which holds for a byte-for-byte copy; re-encoding replaces
  // only copy_sha.
  PlacedCopy placed{std::string(source_sha), std::string(source_sha)};
  if (checked.pixels) {
    auto encoded = media::jpeg::encode(*checked.pixels, k_reencode_quality);
    if (!encoded) return base::fail(ImagingError(ImagingError::ImageCodec{encoded.error()}));
    if (auto written = write_file(copy, encoded.value()); !written) return base::fail(std::move(written).error());
    placed.copy_sha = hashing::sha256_hex(encoded.value());
  } else if (auto written = write_file(copy, source); !written) {
    return base::fail(std::move(written).error());
  }
  // The record holds the source's hash even after re-encoding, because is_copy_of is asked about
  // inbox bytes.
  const std::string line = placed.source_sha + "\n";
  if (auto written = write_file(record, std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
      !written)
    return base::fail(std::move(written).error());
  return placed;
}

}  // namespace imaging::edit_bridge::edited_copy
