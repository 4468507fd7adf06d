#include "imaging/bucketing/calibration_prep.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/unique_fd.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"
#include "imaging/media/resample.hpp"

namespace imaging::bucketing::calibration_prep {
namespace {

using errors::ImagingError;
using Bytes = std::vector<std::uint8_t>;

// Only these are read as RAW here; other RAW kinds go to the JPEG reader,
// which finds the EXIF of TIFF-shaped files as well.
constexpr std::array<std::string_view, 6> k_raw_extensions = {"cr2", "cr3", "nef", "arw", "raf", "dng"};

base::Failure<ImagingError> codec_error(std::string text) {
  return base::fail(ImagingError(ImagingError::ImageCodec{std::move(text)}));
}
base::Failure<ImagingError> prep_error(std::string text) {
  return base::fail(ImagingError(ImagingError::FileIo{base::IoError::other(std::move(text))}));
}
base::Failure<ImagingError> metadata_error(std::string text) {
  return base::fail(ImagingError(ImagingError::RawMetadataExtraction{std::move(text)}));
}

// A camera's JPEG runs to tens of megabytes and its largest RAW files to
// about 200 MB. The import reads a whole image file up to 512 MiB (the
// decoders' memory limit), and a calibration photo is held to the same
// bound: any photo the import takes in passes, and a file of gigabytes is
// refused before any of it is held in memory.
constexpr std::uint64_t k_max_photo_bytes = media::jpeg::k_max_decode_bytes;

// Opened without waiting: a FIFO's open would block until a writer came.
base::UniqueFd open_without_waiting(const std::filesystem::path& path) {
  return base::UniqueFd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The size of the open file, checked on its descriptor before anything is
// read: only a regular file within the limit is taken.
base::Result<std::uint64_t, ImagingError> checked_size(const base::UniqueFd& fd) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail(ImagingError(base::IoError::from_errno(errno)));
  if (!S_ISREG(info.st_mode)) return prep_error("the calibration photo is not a regular file");
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  if (size > k_max_photo_bytes)
    return prep_error("the calibration photo of " + std::to_string(size) + " bytes is larger than the limit of " +
                      std::to_string(k_max_photo_bytes) + " bytes");
  return size;
}

// At most `size` bytes, the size the file had when checked: a file that
// grows meanwhile is read no further, one that shrinks gives what is left.
base::Result<Bytes, ImagingError> read_up_to(const base::UniqueFd& fd, std::uint64_t size) {
  Bytes bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(ImagingError(base::IoError::from_errno(errno)));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
         static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t le24(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16; }

// The canvas a PNG or WebP header states, where it can be read without
// decoding; none otherwise.
std::optional<media::Size> stated_size(std::span<const std::uint8_t> b, media::ImageFormat format) {
  if (format == media::ImageFormat::Png && b.size() >= 24) return media::Size{be32(b, 16), be32(b, 20)};
  if (format != media::ImageFormat::Webp || b.size() < 30) return std::nullopt;
  const std::string_view chunk(reinterpret_cast<const char*>(b.data()) + 12, 4);
  if (chunk == "VP8X") return media::Size{le24(b, 24) + 1, le24(b, 27) + 1};
  if (chunk == "VP8L" && b[20] == 0x2F) {
    const std::uint32_t bits = b[21] | b[22] << 8 | b[23] << 16 | static_cast<std::uint32_t>(b[24]) << 24;
    return media::Size{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8 ") return media::Size{le16(b, 26) & 0x3FFF, le16(b, 28) & 0x3FFF};
  return std::nullopt;
}

// The decoders refuse images whose own pixels pass their memory limit, but
// count three bytes a pixel where there is no alpha; this work holds the
// image as RGBA, four bytes a pixel, so the limit is applied to that from the
// header, before anything of full size is allocated.
base::Result<void, ImagingError> check_stated_size(std::span<const std::uint8_t> bytes, media::ImageFormat format) {
  std::optional<media::Size> size;
  if (format == media::ImageFormat::Jpeg) {
    auto frame = media::jpeg::read_frame_size(bytes);
    if (!frame) return codec_error(frame.error());
    size = frame.value();
  } else {
    size = stated_size(bytes, format);
  }
  if (size && static_cast<std::uint64_t>(size->width) * size->height * 4 > media::jpeg::k_max_decode_bytes)
    return codec_error("image of " + std::to_string(size->width) + "x" + std::to_string(size->height) +
                       " exceeds the memory limit");
  return {};
}

std::uint32_t scaled_side(std::uint32_t side, double scale) {
  const double scaled = std::round(static_cast<double>(side) * scale);  // halves away from zero
  constexpr double k_max = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(std::clamp(scaled, 1.0, k_max));
}

base::Result<media::Image, ImagingError> fit_within(const media::Image& decoded, std::uint32_t max_edge) {
  if (std::max(decoded.width, decoded.height) <= max_edge) return media::to_rgb(decoded);
  const media::Image rgba = media::to_rgba(decoded);
  const media::Size target = reduced_size(decoded.size(), max_edge);
  auto resized = media::resize_lanczos3(rgba, target.width, target.height);
  if (!resized) {
    const auto& e = resized.error();
    return prep_error((e.stage == media::ResampleError::Stage::Source ? "calibration prep src image: "
                                                                       : "calibration prep resize: ") +
                      e.text);
  }
  if (resized.value().pixels.size() < static_cast<std::size_t>(target.width) * target.height * 4)
    return prep_error("calibration prep buffer mismatch");
  return media::to_rgb(std::move(resized).value());
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const CalibrationPhotoMetadata& metadata) {
  out = nlohmann::ordered_json{{"cameraSerial", metadata.camera_serial}, {"captureTime", metadata.capture_time}};
}

base::Result<CalibrationPhotoMetadata, ImagingError> read_calibration_photo_metadata_at(
    const std::filesystem::path& path) {
  // The readers open the file by its name and report one they cannot open;
  // one that opens is checked first, so that they never wait on a FIFO or
  // walk a file of gigabytes.
  if (const base::UniqueFd fd = open_without_waiting(path)) {
    if (auto checked = checked_size(fd); !checked) return base::fail(std::move(checked).error());
  }
  auto metadata = media::formats::has_extension_in(path, k_raw_extensions)
                      ? media::raw_decode::extract_raw_metadata(path)
                      : media::raw_decode::extract_jpeg_metadata(path);
  if (!metadata) return base::fail(std::move(metadata).error());
  if (!metadata.value().camera_serial) return metadata_error("no camera serial or make/model in EXIF");
  if (!metadata.value().capture_time) return metadata_error("no capture time (DateTimeOriginal) in EXIF");
  return CalibrationPhotoMetadata{*metadata.value().camera_serial, *metadata.value().capture_time};
}

base::Result<Bytes, ImagingError> prepare_calibration_jpg_from_path(const std::filesystem::path& path,
                                                                    std::uint32_t max_edge, int quality) {
  const base::UniqueFd fd = open_without_waiting(path);
  if (!fd) return base::fail(ImagingError(base::IoError::from_errno(errno)));
  auto size = checked_size(fd);
  if (!size) return base::fail(std::move(size).error());
  auto bytes = read_up_to(fd, size.value());
  if (!bytes) return base::fail(std::move(bytes).error());
  const auto format = sniff_image_format(bytes.value());
  if (!format) return codec_error("the file's content is not a known image format");
  if (auto fits = check_stated_size(bytes.value(), *format); !fits) return base::fail(std::move(fits).error());
  auto decoded = media::decode_image(bytes.value(), *format);
  if (!decoded) return codec_error(std::move(decoded).error());

  auto image = fit_within(decoded.value().image, max_edge);
  if (!image) return base::fail(std::move(image).error());
  auto encoded = media::jpeg::encode(image.value(), quality);
  if (!encoded) return codec_error(std::move(encoded).error());
  return carry_first_app1(bytes.value(), std::move(encoded).value());
}

std::optional<media::ImageFormat> sniff_image_format(std::span<const std::uint8_t> b) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
  };
  if (starts("\xFF\xD8\xFF")) return media::ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n")) return media::ImageFormat::Png;
  if (starts("GIF87a") || starts("GIF89a")) return media::ImageFormat::Gif;
  if (starts("RIFF") && starts("WEBP", 8)) return media::ImageFormat::Webp;
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return media::ImageFormat::Tiff;
  if (starts("BM")) return media::ImageFormat::Bmp;
  return std::nullopt;
}

media::Size reduced_size(media::Size size, std::uint32_t max_edge) {
  const std::uint32_t longer = std::max(size.width, size.height);
  if (longer <= max_edge) return size;
  const double scale = static_cast<double>(max_edge) / longer;
  return {scaled_side(size.width, scale), scaled_side(size.height, scale)};
}

Bytes carry_first_app1(std::span<const std::uint8_t> src, Bytes encoded) {
  const std::size_t n = src.size();
  if (n < 6 || src[0] != 0xFF || src[1] != 0xD8 || encoded.size() < 2) return encoded;
  std::size_t p = 2;
  do {
    if (src[p] != 0xFF || p + 1 >= n) return encoded;
    std::size_t q = p + 1;  // the marker, after any fill bytes
    while (src[q] == 0xFF) {
      if (++q >= n) return encoded;
    }
    const std::uint8_t marker = src[q];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) {
      p = q + 1;
      continue;
    }
    if (marker == 0xDA || q + 2 >= n) return encoded;
    const std::size_t length = static_cast<std::size_t>(src[q + 1]) << 8 | src[q + 2];
    const std::size_t end = q + 1 + length;  // one past the segment
    if (marker == 0xE1) {
      if (end > n) return encoded;
      Bytes out;
      out.reserve(encoded.size() + (end - p));
      out.insert(out.end(), encoded.begin(), encoded.begin() + 2);
      out.insert(out.end(), src.begin() + static_cast<std::ptrdiff_t>(p), src.begin() + static_cast<std::ptrdiff_t>(end));
      out.insert(out.end(), encoded.begin() + 2, encoded.end());
      return out;
    }
    if (end <= p) return encoded;
    p = end;
  } while (p + 4 <= n);
  return encoded;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  static constexpr char k_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += k_alphabet[v >> 18 & 63];
    out += k_alphabet[v >> 12 & 63];
    out += k_alphabet[v >> 6 & 63];
    out += k_alphabet[v & 63];
  }
  if (const std::size_t rest = bytes.size() - i; rest > 0) {
    const std::uint32_t v = bytes[i] << 16 | (rest == 2 ? bytes[i + 1] << 8 : 0);
    out += k_alphabet[v >> 18 & 63];
    out += k_alphabet[v >> 12 & 63];
    out += rest == 2 ? k_alphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace imaging::bucketing::calibration_prep
