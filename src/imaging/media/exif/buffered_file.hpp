#pragma once
// A file read through one 8 KiB window: container detection reads many small
// pieces close together, and each miss costs a single system call.
#include <array>
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/embedded_preview/bounded.hpp"

namespace imaging::media::exif {

/// Not safe to share between threads: reads move the window.
class BufferedFile final : public embedded_preview::bounded::BoundedSource {
 public:
  static constexpr std::size_t k_window = 8192;

  static base::Result<BufferedFile, errors::ImagingError> open(const std::filesystem::path& path);

 protected:
  base::Result<void, errors::ImagingError> fill(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  explicit BufferedFile(embedded_preview::bounded::FileSource file)
      : BoundedSource(file.len()), file_(std::move(file)) {}

  embedded_preview::bounded::FileSource file_;
  mutable std::array<std::uint8_t, k_window> window_{};
  mutable std::uint64_t window_start_ = 0;
  mutable std::size_t window_len_ = 0;
};

}  // namespace imaging::media::exif
