// The inbox's test of whether an edited file is a whole image it may take,
// over arbitrary bytes: the first byte picks the format its name gives
// (JPEG, PNG, WebP), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/edit_bridge/inbox_edit_check.hpp"
#include "imaging/media/jpeg_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using imaging::media::ImageFormat;
  constexpr ImageFormat k_formats[] = {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Webp};
  if (size == 0) return 0;
  const auto format = k_formats[data[0] % std::size(k_formats)];
  const auto checked = imaging::edit_bridge::inbox_edit::check_edit_bytes(std::span(data + 1, size - 1), format);
  if (!checked) return 0;
  // A taken edit has pixels, within what the decoders allow; a PNG or WebP
  // brings exactly its decoded pixels, a JPEG none.
  const auto& edit = checked.value();
  if (edit.size.width == 0 || edit.size.height == 0) __builtin_trap();
  if (std::uint64_t{edit.size.width} * edit.size.height * 3 > imaging::media::jpeg::k_max_decode_bytes) __builtin_trap();
  if (edit.pixels.has_value() != (format != ImageFormat::Jpeg)) __builtin_trap();
  if (edit.pixels && (!edit.pixels->is_consistent() || edit.pixels->size() != edit.size)) __builtin_trap();
  return 0;
}
