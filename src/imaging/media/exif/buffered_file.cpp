/*
 * Serves small reads out of a window held in memory and refills it from the wrapped file, starting
 * at the requested offset, when a request is not wholly inside it.
 */
#include "imaging/media/exif/buffered_file.hpp"

#include <algorithm>
#include <cstring>

namespace imaging::media::exif {

base::Result<BufferedFile, errors::ImagingError> BufferedFile::open(const std::filesystem::path& path) {
  auto file = embedded_preview::bounded::FileSource::open(path);
  if (!file) return base::fail(std::move(file).error());
  return BufferedFile(std::move(file).value());
}

base::Result<void, errors::ImagingError> BufferedFile::fill(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (out.size() >= k_window) return file_.read_into(offset, out, out.size());
  const bool inside = offset >= window_start_ && offset - window_start_ + out.size() <= window_len_;
  if (!inside) {
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(k_window, len() - offset));
    // Emptied before the read, so that a failure partway leaves no range that a later call would
    // take for valid bytes.
    window_len_ = 0;
    if (auto ok = file_.read_into(offset, std::span(window_.data(), length), k_window); !ok) return ok;
    window_start_ = offset;
    window_len_ = length;
  }
  if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - window_start_), out.size());
  return {};
}

}  // namespace imaging::media::exif
