/*
 * Serves bounded reads at any offset, from an open file or from memory. The public `read_at` and
 * `read_into` run `check_range` first and then call the source's own `fill`, which therefore does
 * no range check of its own. For files, `fill` answers small reads from a cached window and passes
 * large ones straight to `pread_all`.
 */
#include "imaging/media/byte_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace imaging::media {
namespace {

base::Failure<errors::ImagingError> raw_decode(std::string detail) {
  return base::fail(errors::ImagingError{errors::ImagingError::RawDecode{std::move(detail)}});
}

base::Failure<errors::ImagingError> file_io(base::IoError error) {
  return base::fail(errors::ImagingError{std::move(error)});
}

}  // namespace

base::Result<void, errors::ImagingError> check_range(std::uint64_t total, std::uint64_t offset, std::uint64_t length,
                                                     std::uint64_t cap) {
  if (length > cap) {
    return raw_decode("read of " + std::to_string(length) + " bytes exceeds the " + std::to_string(cap) + " cap");
  }
  // Tested before the sum is formed: offset UINT64_MAX with length 2 would wrap round to 1 and
  // pass the end test below.
  if (offset > UINT64_MAX - length) return raw_decode("read range overflows");
  if (offset + length > total) {
    return raw_decode("read of " + std::to_string(length) + " bytes at " + std::to_string(offset) +
                      " runs past the end of the file (" + std::to_string(total) + ")");
  }
  return {};
}

base::Result<std::vector<std::uint8_t>, errors::ImagingError> ByteSource::read_at(std::uint64_t offset,
                                                                                  std::uint64_t length,
                                                                                  std::uint64_t cap) const {
  if (auto ok = check_range(len_, offset, length, cap); !ok) return base::fail(std::move(ok).error());
  // The range check has passed, so this allocation is at most `cap` bytes and no longer than the
  // data.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  if (auto ok = fill(offset, bytes); !ok) return base::fail(std::move(ok).error());
  return bytes;
}

base::Result<void, errors::ImagingError> ByteSource::read_into(std::uint64_t offset, std::span<std::uint8_t> out,
                                                               std::uint64_t cap) const {
  if (auto ok = check_range(len_, offset, out.size(), cap); !ok) return ok;
  return fill(offset, out);
}

base::Result<FileSource, errors::ImagingError> FileSource::open(const std::filesystem::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return file_io(base::IoError::from_errno(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return file_io(base::IoError::from_errno(errno));
  // A folder opens read-only too; reading it fails with EISDIR, as any read
  // of a non-file would.
  if (S_ISDIR(st.st_mode)) return file_io(base::IoError::from_errno(EISDIR));
  return FileSource(std::move(fd), static_cast<std::uint64_t>(st.st_size));
}

base::Result<void, errors::ImagingError> FileSource::fill(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Reads of a full window or more gain nothing from the cache; they go directly into `out` and
  // leave the window as it was.
  if (out.size() >= k_window) return pread_all(offset, out);
  // The whole read must lie in the window. With 8192 bytes cached from 1000, a read of 100 at 9100
  // needs 8100 + 100 = 8200 bytes and misses, so the window is refilled from 9100.
  const bool inside = offset >= window_start_ && offset - window_start_ + out.size() <= window_len_;
  if (!inside) {
    // The offset is at most `len()`, so the subtraction cannot wrap. Near the end of the file the
    // window is shorter, yet still covers `out`.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(k_window, len() - offset));
    // Marked empty before the read, because a refill that fails midway may have overwritten part
    // of the old bytes; they must not be served afterwards.
    window_len_ = 0;
    if (auto ok = pread_all(offset, std::span(window_.data(), length)); !ok) return ok;
    window_start_ = offset;
    window_len_ = length;
  }
  if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - window_start_), out.size());
  return {};
}

base::Result<void, errors::ImagingError> FileSource::pread_all(std::uint64_t offset,
                                                               std::span<std::uint8_t> out) const {
  std::size_t done = 0;
  while (done < out.size()) {
    // `pread` may return fewer bytes than asked, so each round continues at `offset + done`. It
    // leaves the descriptor's file position alone.
    const ssize_t n = ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return file_io(base::IoError::from_errno(errno));
    }
    // The file became shorter since it was opened.
    if (n == 0) return file_io(base::IoError::other("failed to fill whole buffer"));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

base::Result<void, errors::ImagingError> SliceSource::fill(std::uint64_t offset, std::span<std::uint8_t> out) const {
  // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return {};
}

}  // namespace imaging::media
