#pragma once
// Random access to camera files whose offsets and lengths come from the file
// itself: every read is checked against the data's length and a per-call cap
// before anything is allocated or read.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::media {

/// Ok when [offset, offset + length) lies within `total` and `length` is at
/// most `cap`; otherwise the `RawDecode` error naming the first rule broken
/// (the cap, then overflow, then the end of the data).
base::Result<void, errors::ImagingError> check_range(std::uint64_t total, std::uint64_t offset, std::uint64_t length,
                                                     std::uint64_t cap);

/// Bytes of known total length, read at any offset. Holds no cursor, so one
/// source may be read from several places in turn; decode what a read gives
/// with a `ByteReader`.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  std::uint64_t len() const { return len_; }

  /// Exactly `length` bytes at `offset`, or an error; nothing is read or
  /// allocated unless `check_range(len(), offset, length, cap)` passes.
  base::Result<std::vector<std::uint8_t>, errors::ImagingError> read_at(std::uint64_t offset, std::uint64_t length,
                                                                        std::uint64_t cap) const;

  /// The same check, then fills all of `out` from `offset`: for the many small
  /// fixed-size reads of a walk, without an allocation each.
  base::Result<void, errors::ImagingError> read_into(std::uint64_t offset, std::span<std::uint8_t> out,
                                                     std::uint64_t cap) const;

 protected:
  explicit ByteSource(std::uint64_t len) : len_(len) {}
  /// Fills `out` from `offset`; the range is already known to lie within len().
  virtual base::Result<void, errors::ImagingError> fill(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

 private:
  std::uint64_t len_;
};

/// An open file, with the length the operating system reported at open time.
/// A file that shrinks later makes reads fail with `FileIo`, never return
/// less. Small reads go through one 8 KiB window: a walk reads many small
/// pieces close together, and each miss costs a single system call. Not safe
/// to share between threads: reads move the window.
class FileSource final : public ByteSource {
 public:
  static constexpr std::size_t k_window = 8192;

  /// Opens read-only; open and metadata failures are `FileIo`.
  static base::Result<FileSource, errors::ImagingError> open(const std::filesystem::path& path);

 protected:
  base::Result<void, errors::ImagingError> fill(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  FileSource(base::UniqueFd fd, std::uint64_t len) : ByteSource(len), fd_(std::move(fd)) {}
  base::Result<void, errors::ImagingError> pread_all(std::uint64_t offset, std::span<std::uint8_t> out) const;

  base::UniqueFd fd_;
  mutable std::array<std::uint8_t, k_window> window_{};
  mutable std::uint64_t window_start_ = 0;
  mutable std::size_t window_len_ = 0;
};

/// Bytes already in memory. Does not own them: the buffer must outlive it.
class SliceSource final : public ByteSource {
 public:
  explicit SliceSource(std::span<const std::uint8_t> bytes) : ByteSource(bytes.size()), bytes_(bytes) {}

 protected:
  base::Result<void, errors::ImagingError> fill(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace imaging::media
