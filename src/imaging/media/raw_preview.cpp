/*
 * Gets one upright preview of capped size out of a RAW file by trying sources in order of
 * preference. Embedded JPEGs that reach the cap come first, then the operating system's RAW
 * renderer, then the smaller embedded JPEGs. A candidate that cannot be read, decoded or resized
 * is passed over for the next one, and the call fails when the last source has given nothing. The
 * embedded JPEGs are turned here by the scanned orientation, while the renderer's image is not
 * turned again.
 */
#include "imaging/media/raw_preview.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "base/utf8.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/orientation.hpp"
#include "imaging/media/os_raw_decode.hpp"
#include "imaging/media/preview_cap.hpp"
#include "imaging/media/resample.hpp"
#include "logging/log.hpp"

namespace imaging::media::raw_decode {
namespace {

constexpr std::string_view k_log_target = "imaging::raw_decode";

errors::ImagingError raw_decode_error(std::string text) { return errors::ImagingError(errors::ImagingError::RawDecode{std::move(text)}); }

std::string frame_text(const PreviewCandidate& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

base::Result<Image, errors::ImagingError> resize_to(const Image& image, Size target) {
  auto resized = resize_lanczos3(image, target.width, target.height);
  if (!resized) {
    const auto& e = resized.error();
    return base::fail(raw_decode_error(
        (e.stage == ResampleError::Stage::Source ? "preview source: " : "preview resize: ") + e.text));
  }
  // Later steps may count on three values per pixel, so a short buffer is refused here. The cast
  // makes the product run in `size_t` instead of 32 bits.
  if (resized.value().pixels.size() < static_cast<std::size_t>(target.width) * target.height * 3)
    return base::fail(raw_decode_error("preview buffer size mismatch"));
  return std::move(resized).value();
}

}  // namespace

// The longer side decides and the cap itself counts as large: at 1600, a 1600 x 1067 frame is
// large and a 1599 x 1066 one small. Both lists keep the order of the input.
CandidateSplit split_by_cap(const std::vector<PreviewCandidate>& previews, std::uint32_t cap) {
  CandidateSplit split;
  for (const auto& p : previews) (std::max(p.width, p.height) >= cap ? split.large : split.small).push_back(p);
  return split;
}

Size capped_size(Size size) {
  const std::uint64_t m = std::max(size.width, size.height);
  if (m <= k_preview_cap) return size;
  // Adding m / 2 before the division rounds to nearest in whole numbers: for 6000 x 4000 the short
  // side is (4000 * 1600 + 3000) / 6000 = 1067. The 64-bit type keeps the product from
  // overflowing.
  auto side = [&](std::uint64_t v) {
    return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, (v * k_preview_cap + m / 2) / m));
  };
  return {side(size.width), side(size.height)};
}

base::Result<Image, errors::ImagingError> downscale_to_cap(const Image& image) {
  const Size target = capped_size(image.size());
  // An image within the cap is returned as it is, without the conversion to RGB that comes before
  // a resize.
  if (target == image.size()) return image;
  return resize_to(to_rgb(image), target);
}

std::optional<std::pair<Image, PreviewCandidate>> first_decodable(const std::vector<PreviewCandidate>& candidates,
                                                                  std::uint8_t orientation,
                                                                  const std::filesystem::path& path,
                                                                  const PreviewSource& source) {
  for (const auto& candidate : candidates) {
    const auto bytes = source.read_bytes(path, candidate);
    if (!bytes) {
      LF_WARN(k_log_target,
              "embedded " + frame_text(candidate) + " JPEG could not be read: " + bytes.error().message());
      continue;
    }
    // Decoding straight at a reduced scale when the frame is far above the
    // cap spends a fraction of a full decode; the resampler then lands on
    // exactly the capped size of the full frame.
    auto decoded = jpeg::decode(bytes.value(), capped_size);
    if (!decoded) {
      LF_WARN(k_log_target, "embedded " + frame_text(candidate) + " JPEG did not decode: " + decoded.error());
      continue;
    }
    // The target comes from the size of the full frame, not of the decoded image, so the result
    // does not depend on the scale the decoder chose. A 6000 x 4000 frame ends at 1600 x 1067
    // either way.
    const Size target = capped_size(decoded.value().frame);
    Image image = std::move(decoded.value().image);
    if (image.size() != target) {
      auto resized = resize_to(image, target);
      if (!resized) continue;
      image = std::move(resized).value();
    }
    // Turning comes last because the target size is measured along the stored frame's axes. A
    // quarter turn then swaps 1600 x 1067 to 1067 x 1600, still within the cap.
    return std::pair{apply_orientation(std::move(image), orientation), candidate};
  }
  return std::nullopt;
}

base::Result<Image, errors::ImagingError> extract_raw_preview_with(const std::filesystem::path& path,
                                                           const OsDecoder& os_decoder, const PreviewSource& source) {
  const std::string shown = base::display_path(path);
  LF_DEBUG(k_log_target, "extracting preview from " + shown);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return base::fail(errors::ImagingError(base::IoError{std::make_error_code(std::errc::no_such_file_or_directory),
                                                 "RAW file not found: " + shown}));

  std::vector<PreviewCandidate> previews;
  std::uint8_t orientation = 1;
  if (auto scan = source.inspect(path)) {
    previews = std::move(scan.value().previews);
    orientation = scan.value().orientation;
  } else {
    LF_WARN(k_log_target, "embedded preview scan failed for " + shown + ": " + scan.error().message());
    orientation = source.file_orientation(path);
  }
  // Values outside the EXIF range count as 1, which leaves the pixels as stored.
  if (orientation < 1 || orientation > 8) orientation = 1;

  auto [large, small] = split_by_cap(previews, k_preview_cap);
  // The scan lists the largest first. Reversed, frames with longer sides 6000, 3000 and 1620 are
  // tried from 1620 up, so the least data is read and decoded for a full-size preview.
  std::reverse(large.begin(), large.end());  // smallest adequate first
  if (auto found = first_decodable(large, orientation, path, source)) return std::move(found->first);

  // The platform renderer applies the file's own orientation.
  if (os_decoder) {
    // A rendered image ends the search: if scaling it down fails, that error is returned and the
    // small previews are not tried.
    if (auto rendered = os_decoder(path, k_preview_cap)) return downscale_to_cap(*rendered);
  }

  // These keep their largest-first order, so the best of them is tried first. They stay at their
  // own size, since `capped_size` does not enlarge.
  if (auto found = first_decodable(small, orientation, path, source)) {
    LF_WARN(k_log_target, "using a " + frame_text(found->second) + " embedded preview for " + shown +
                              ": no full-size preview and the OS RAW decoder failed");
    return std::move(found->first);
  }
  LF_WARN(k_log_target, "no usable preview in " + shown);
  return base::fail(raw_decode_error("no decodable preview in " + shown));
}

base::Result<Image, errors::ImagingError> extract_raw_preview(const std::filesystem::path& path,
                                                              const platform::RawRenderer* renderer) {
  // An empty `OsDecoder` tests as false, so without a renderer the search goes from the large
  // embedded previews straight to the small ones.
  if (renderer == nullptr) return extract_raw_preview_with(path, OsDecoder());
  // The lambda holds a plain pointer, so the renderer has to live until this call returns.
  return extract_raw_preview_with(path, [renderer](const std::filesystem::path& p, std::uint32_t max) {
    return os_raw_decode::decode_preview(*renderer, p, max);
  });
}

}  // namespace imaging::media::raw_decode
