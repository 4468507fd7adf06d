#include "imaging/media/jpeg_codec.hpp"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <optional>
#include <string>

namespace imaging::media::jpeg {
namespace {

// A hostile progressive file can hold thousands of tiny scans, each of which
// makes the decoder pass over the whole coefficient buffer; no camera or
// editor writes more than a few dozen.
constexpr int k_max_progressive_scans = 500;

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg's default error_exit calls exit(); this one unwinds to the setjmp
// in the call that started the work, with the library's message kept.
[[noreturn]] void error_exit(j_common_ptr info) {
  auto* err = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

void silent_message(j_common_ptr) {}

void install_errors(ErrorManager& err) {
  jpeg_std_error(&err.pub);
  err.pub.error_exit = error_exit;
  err.pub.output_message = silent_message;
  err.message[0] = '\0';
}

struct ScanLimit {
  jpeg_progress_mgr pub;
};

void check_scans(j_common_ptr info) {
  auto* d = reinterpret_cast<j_decompress_ptr>(info);
  if (d->progressive_mode && d->input_scan_number > k_max_progressive_scans) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::snprintf(err->message, sizeof err->message, "progressive JPEG has more than %d scans",
                  k_max_progressive_scans);
    std::longjmp(err->jump, 1);
  }
}

// Everything the setjmp-protected code touches lives here, on the heap: no
// local of the protected function changes between setjmp and a longjmp.
struct DecodeState {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  ScanLimit progress{};
  bool created = false;
  Size frame;
  Size target;
  bool want_cmyk = false;
  bool inverted_cmyk = false;
  std::uint32_t out_w = 0;
  std::uint32_t out_h = 0;
  std::vector<std::uint8_t> rows;  // decoded samples, 3 or 4 per pixel
  ~DecodeState() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

unsigned reduction_for(Size frame, Size target) {
  for (unsigned denom : {8u, 4u, 2u}) {
    const std::uint32_t w = (frame.width + denom - 1) / denom;
    const std::uint32_t h = (frame.height + denom - 1) / denom;
    if (w >= target.width && h >= target.height) return denom;
  }
  return 1;
}

// Returns false with `s.err.message` set when the library failed.
bool read_header(DecodeState& s, std::span<const std::uint8_t> bytes) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_decompress(&s.info);
  s.created = true;
  s.info.mem->max_memory_to_use = static_cast<long>(k_max_decode_bytes);
  s.progress.pub.progress_monitor = check_scans;
  s.info.progress = &s.progress.pub;
  jpeg_mem_src(&s.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&s.info, TRUE);
  s.frame = {s.info.image_width, s.info.image_height};
  return true;
}

// Samples a decoded pixel holds: four for CMYK, three for everything else.
unsigned output_components(J_COLOR_SPACE stored) { return stored == JCS_CMYK || stored == JCS_YCCK ? 4 : 3; }

std::optional<std::string> oversized_frame(Size frame, J_COLOR_SPACE stored) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(frame.width) * frame.height * output_components(stored);
  if (bytes <= k_max_decode_bytes) return std::nullopt;
  return "image of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " exceeds the memory limit";
}

bool decode_pixels(DecodeState& s) {
  if (setjmp(s.err.jump)) return false;
  s.want_cmyk = output_components(s.info.jpeg_color_space) == 4;
  s.inverted_cmyk = s.want_cmyk && s.info.saw_Adobe_marker;
  s.info.out_color_space = s.want_cmyk ? JCS_CMYK : JCS_RGB;
  s.info.scale_num = 1;
  s.info.scale_denom = reduction_for(s.frame, s.target);
  jpeg_calc_output_dimensions(&s.info);
  s.out_w = s.info.output_width;
  s.out_h = s.info.output_height;
  const std::uint64_t row_bytes = static_cast<std::uint64_t>(s.out_w) * s.info.output_components;
  if (row_bytes * s.out_h > k_max_decode_bytes) {
    std::snprintf(s.err.message, sizeof s.err.message, "decoded image of %ux%u exceeds the memory limit",
                  s.out_w, s.out_h);
    return false;
  }
  s.rows.resize(row_bytes * s.out_h);
  jpeg_start_decompress(&s.info);
  while (s.info.output_scanline < s.info.output_height) {
    JSAMPROW row = s.rows.data() + static_cast<std::size_t>(s.info.output_scanline) * row_bytes;
    jpeg_read_scanlines(&s.info, &row, 1);
  }
  jpeg_finish_decompress(&s.info);
  return true;
}

Image cmyk_to_rgb(const std::vector<std::uint8_t>& cmyk, std::uint32_t w, std::uint32_t h, bool inverted) {
  const std::size_t count = static_cast<std::size_t>(w) * h;
  Image out{w, h, 3, std::vector<std::uint8_t>(count * 3)};
  for (std::size_t i = 0; i < count; ++i) {
    // Adobe writes CMYK inverted: a stored 255 means no ink.
    const unsigned k = inverted ? cmyk[i * 4 + 3] : 255u - cmyk[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      const unsigned v = inverted ? cmyk[i * 4 + c] : 255u - cmyk[i * 4 + c];
      out.pixels[i * 3 + c] = static_cast<std::uint8_t>((v * k + 127) / 255);
    }
  }
  return out;
}

// A destination that writes into a growing vector.
struct VectorDestination {
  jpeg_destination_mgr pub;
  std::vector<std::uint8_t>* out;
};

void init_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->pub.next_output_byte = dest->out->data();
  dest->pub.free_in_buffer = dest->out->size();
}

boolean empty_output_buffer(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  const std::size_t used = dest->out->size();
  dest->out->resize(used * 2);
  dest->pub.next_output_byte = dest->out->data() + used;
  dest->pub.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr info) {
  auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

struct EncodeState {
  jpeg_compress_struct info{};
  ErrorManager err{};
  VectorDestination dest{};
  std::vector<std::uint8_t> out;
  bool created = false;
  ~EncodeState() {
    if (created) jpeg_destroy_compress(&info);
  }
};

bool compress(EncodeState& s, const Image& image, int quality) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_compress(&s.info);
  s.created = true;
  s.dest.pub.init_destination = init_destination;
  s.dest.pub.empty_output_buffer = empty_output_buffer;
  s.dest.pub.term_destination = term_destination;
  s.dest.out = &s.out;
  s.info.dest = &s.dest.pub;
  s.info.image_width = image.width;
  s.info.image_height = image.height;
  s.info.input_components = image.channels;
  s.info.in_color_space = image.channels == 4 ? JCS_EXT_RGBX : JCS_RGB;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, quality, TRUE);
  jpeg_start_compress(&s.info, TRUE);
  const std::size_t row_bytes = image.row_bytes();
  while (s.info.next_scanline < s.info.image_height) {
    auto* row = const_cast<JSAMPROW>(image.pixels.data() + static_cast<std::size_t>(s.info.next_scanline) * row_bytes);
    jpeg_write_scanlines(&s.info, &row, 1);
  }
  jpeg_finish_compress(&s.info);
  return true;
}

}  // namespace

base::Result<Size, std::string> read_frame_size(std::span<const std::uint8_t> bytes) {
  auto state = std::make_unique<DecodeState>();
  install_errors(state->err);
  state->info.err = &state->err.pub;
  if (!read_header(*state, bytes)) return base::fail(std::string(state->err.message));
  return state->frame;
}

base::Result<Decoded, std::string> decode(std::span<const std::uint8_t> bytes, const MinimumSize& minimum) {
  auto state = std::make_unique<DecodeState>();
  install_errors(state->err);
  state->info.err = &state->err.pub;
  if (!read_header(*state, bytes)) return base::fail(std::string(state->err.message));
  if (state->frame.width == 0 || state->frame.height == 0) return base::fail(std::string("empty JPEG frame"));
  // A reduced decode still needs the library's full-size buffers and up to
  // an eighth of each side in pixels: a few bytes claiming 65500x65500 would
  // cost hundreds of megabytes at 1/8. The frame the header states is judged
  // as if it were decoded whole, before anything is allocated for it.
  if (auto refused = oversized_frame(state->frame, state->info.jpeg_color_space)) return base::fail(std::move(*refused));
  state->target = minimum ? minimum(state->frame) : state->frame;
  if (!decode_pixels(*state)) return base::fail(std::string(state->err.message));
  Decoded result;
  result.frame = state->frame;
  if (state->want_cmyk)
    result.image = cmyk_to_rgb(state->rows, state->out_w, state->out_h, state->inverted_cmyk);
  else
    result.image = Image{state->out_w, state->out_h, 3, std::move(state->rows)};
  return result;
}

base::Result<std::vector<std::uint8_t>, std::string> encode(const Image& image, int quality) {
  if (!image.is_consistent() || image.width == 0 || image.height == 0)
    return base::fail(std::string("pixel buffer does not match its dimensions"));
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
    return base::fail(std::string("image of ") + std::to_string(image.width) + "x" + std::to_string(image.height) +
                      " is too large for JPEG");
  auto state = std::make_unique<EncodeState>();
  install_errors(state->err);
  state->info.err = &state->err.pub;
  const std::size_t rgb_bytes = static_cast<std::size_t>(image.width) * image.height * 3;
  state->out.resize(std::max<std::size_t>(rgb_bytes / 8, 1024));
  if (!compress(*state, image, quality)) return base::fail(std::string(state->err.message));
  return std::move(state->out);
}

}  // namespace imaging::media::jpeg
