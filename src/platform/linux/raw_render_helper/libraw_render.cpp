#include "platform/linux/raw_render_helper/libraw_render.hpp"

#include <libraw/libraw.h>
#include <omp.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "imaging/media/image.hpp"
#include "imaging/media/resample.hpp"

namespace platform::linux::raw_render {
namespace {

using imaging::media::Image;

// A bit reader may look a byte or two beyond the last code it needs; raw data
// that ends exactly at the end of the file must still render. Anything more
// is sensor data the file does not hold.
constexpr std::uint64_t k_past_end_slack = 16;

std::string libraw_error(int code) { return libraw_strerror(code); }

struct DataError {
  bool seen = false;
  int offset = 0;  // -1: the data ended early
  std::string text() const {
    return offset < 0 ? "raw data ends before the image does"
                      : "raw data is damaged near byte " + std::to_string(offset);
  }
};

// Replaces LibRaw's default handler, which prints the file's name to
// standard error and lets decoding go on.
void note_data_error(void* data, const char* /*file*/, const int offset) {
  auto* error = static_cast<DataError*>(data);
  if (error->seen) return;
  error->seen = true;
  error->offset = offset;
}

// LibRaw's stream over bytes in memory, counting what decoders ask for past
// the end of the file: most of them carry on after a short read, leaving the
// rest of the image to whatever the buffers held.
class TrackedStream final : public LibRaw_buffer_datastream {
 public:
  explicit TrackedStream(std::span<const std::uint8_t> file)
      // LibRaw's constructor takes a mutable pointer but only reads.
      : LibRaw_buffer_datastream(const_cast<std::uint8_t*>(file.data()), file.size()), size_(file.size()) {}

  void start_tracking() { tracking_ = true; }
  std::uint64_t asked_past_end() const { return past_end_; }

  int read(void* ptr, size_t size, size_t count) override {
    std::uint64_t wanted = 0;
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(count), &wanted))
      wanted = UINT64_MAX;
    note(wanted);
    return LibRaw_buffer_datastream::read(ptr, size, count);
  }
  int get_char() override {
    note(1);
    return LibRaw_buffer_datastream::get_char();
  }

 private:
  void note(std::uint64_t wanted) {
    if (!tracking_ || wanted == 0) return;
    const auto pos = static_cast<std::uint64_t>(std::max<INT64>(0, tell()));
    const std::uint64_t start = std::max(pos, size_);
    const std::uint64_t end = wanted > UINT64_MAX - pos ? UINT64_MAX : pos + wanted;
    if (end > start) past_end_ = end - start > UINT64_MAX - past_end_ ? UINT64_MAX : past_end_ + (end - start);
  }

  std::uint64_t size_;
  bool tracking_ = false;
  std::uint64_t past_end_ = 0;
};

// Reaches the layout LibRaw read from the file's header, which it keeps to
// itself.
class CheckedLibRaw final : public LibRaw {
 public:
  /// Why the raw data the header points at cannot all be inside a file of
  /// `file_size` bytes, or nothing.
  std::optional<std::string> layout_problem(std::uint64_t file_size) const {
    const auto& unpacker = libraw_internal_data.unpacker_data;
    if (unpacker.data_offset < 0 || static_cast<std::uint64_t>(unpacker.data_offset) >= file_size)
      return "raw data starts past the end of the file";
    const auto offset = static_cast<std::uint64_t>(unpacker.data_offset);
    // A tiled image's offset and size name its tile tables, not its data:
    // the tiles' own offsets are read, and checked, while decoding.
    if (unpacker.tile_width > 0 && unpacker.tile_width < INT_MAX) return std::nullopt;
    if (unpacker.data_size > file_size - offset) return "raw data runs past the end of the file";
    const unsigned ifds = std::min<unsigned>(libraw_internal_data.identify_data.tiff_nifds, LIBRAW_IFD_MAXCOUNT);
    for (unsigned i = 0; i < ifds; ++i) {
      const tiff_ifd_t& ifd = tiff_ifd[i];
      if (static_cast<std::uint32_t>(ifd.offset) != offset) continue;
      if (!fits(ifd.offset, ifd.bytes, file_size)) return "raw data runs past the end of the file";
      if (ifd.strip_offsets == nullptr || ifd.strip_byte_counts == nullptr) continue;
      const int strips = std::min(ifd.strip_offsets_count, ifd.strip_byte_counts_count);
      for (int s = 0; s < strips; ++s)
        if (!fits(ifd.strip_offsets[s], ifd.strip_byte_counts[s], file_size))
          return "a raw data strip runs past the end of the file";
    }
    return std::nullopt;
  }

 private:
  // The header's offsets and counts are 32-bit fields LibRaw keeps as int.
  static bool fits(int offset, int count, std::uint64_t file_size) {
    const std::uint64_t start = static_cast<std::uint32_t>(offset);
    const std::uint64_t length = static_cast<std::uint32_t>(count);
    return start <= file_size && length <= file_size - start;
  }
};

template <std::size_t Channels>
bool samples_vary(const std::uint16_t* first, std::size_t row_pitch_bytes, std::uint32_t width, std::uint32_t height) {
  const std::uint16_t reference = first[0];
  const auto* base = reinterpret_cast<const std::uint8_t*>(first);
  const std::size_t per_row = static_cast<std::size_t>(width) * Channels;
  for (std::uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const std::uint16_t*>(base + y * row_pitch_bytes);
    for (std::size_t i = 0; i < per_row; ++i)
      if (row[i] != reference) return true;
  }
  return false;
}

// A sensor never reads one value over the whole frame; a decoder that gave up
// at once (a placeholder strip, a stream that is not what its header says)
// leaves exactly that.
bool raw_data_varies(const libraw_rawdata_t& raw, const libraw_image_sizes_t& sizes) {
  if (sizes.raw_width == 0 || sizes.raw_height == 0) return false;
  const std::size_t pitch = sizes.raw_pitch;
  if (raw.raw_image != nullptr) return samples_vary<1>(raw.raw_image, pitch, sizes.raw_width, sizes.raw_height);
  if (raw.color4_image != nullptr)
    return samples_vary<4>(&raw.color4_image[0][0], pitch, sizes.raw_width, sizes.raw_height);
  if (raw.color3_image != nullptr)
    return samples_vary<3>(&raw.color3_image[0][0], pitch, sizes.raw_width, sizes.raw_height);
  return true;  // floating-point data: left to LibRaw's own checks
}

struct MemImageFree {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

base::Result<Image, std::string> render_image(std::span<const std::uint8_t> file, std::uint32_t max_pixel_size) {
  // One thread: the program renders several files at once, and at half size
  // a team of threads costs more to start on a busy machine than it saves.
  omp_set_num_threads(1);
  TrackedStream stream(file);  // declared first: LibRaw reads it until it is destroyed
  DataError data_error;
  // LibRaw keeps several hundred kilobytes of state: never on the stack.
  auto raw = std::make_unique<CheckedLibRaw>();
  raw->set_dataerror_handler(note_data_error, &data_error);
  auto& params = raw->imgdata.params;
  params.output_bps = 8;
  params.output_color = 1;  // sRGB
  params.use_camera_wb = 1;
  params.user_flip = -1;  // the file's own orientation
  const int opened = raw->open_datastream(&stream);
  if (data_error.seen) return base::fail(data_error.text());
  if (opened != LIBRAW_SUCCESS) return base::fail(libraw_error(opened));
  if (auto problem = raw->layout_problem(file.size())) return base::fail(std::move(*problem));
  // Half-size rendering skips demosaicing and quarters the work; it is
  // enough whenever half the sensor still covers the requested size.
  const auto& sizes = raw->imgdata.sizes;
  if (max_pixel_size != 0 && std::max(sizes.width, sizes.height) / 2 >= max_pixel_size) params.half_size = 1;
  stream.start_tracking();
  // What went wrong with the data says more than the code LibRaw gives up with.
  const int unpacked = raw->unpack();
  if (stream.asked_past_end() > k_past_end_slack)
    return base::fail(std::string("raw data runs past the end of the file"));
  if (data_error.seen) return base::fail(data_error.text());
  if (unpacked != LIBRAW_SUCCESS) return base::fail(libraw_error(unpacked));
  if (!raw_data_varies(raw->imgdata.rawdata, raw->imgdata.sizes))
    return base::fail(std::string("raw data holds no image: every sample has the same value"));
  const int processed_rc = raw->dcraw_process();
  if (data_error.seen) return base::fail(data_error.text());
  if (processed_rc != LIBRAW_SUCCESS) return base::fail(libraw_error(processed_rc));
  int rc = LIBRAW_SUCCESS;
  std::unique_ptr<libraw_processed_image_t, MemImageFree> processed(raw->dcraw_make_mem_image(&rc));
  if (!processed || rc != LIBRAW_SUCCESS) return base::fail(libraw_error(rc));
  if (processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8 ||
      (processed->colors != 3 && processed->colors != 1))
    return base::fail(std::string("unexpected rendered image format"));
  const std::uint32_t w = processed->width;
  const std::uint32_t h = processed->height;
  const std::size_t count = static_cast<std::size_t>(w) * h;
  if (count == 0) return base::fail(std::string("rendered image is empty"));
  if (processed->data_size < count * processed->colors) return base::fail(std::string("rendered image is truncated"));
  Image image{w, h, 3, std::vector<std::uint8_t>(count * 3)};
  if (processed->colors == 3) {
    std::copy_n(processed->data, count * 3, image.pixels.begin());
  } else {
    for (std::size_t i = 0; i < count; ++i)
      image.pixels[i * 3] = image.pixels[i * 3 + 1] = image.pixels[i * 3 + 2] = processed->data[i];
  }
  processed.reset();
  raw.reset();
  const std::uint32_t longer = std::max(w, h);
  if (longer <= max_pixel_size || max_pixel_size == 0) return image;
  const auto side = [&](std::uint32_t v) {
    return static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, (static_cast<std::uint64_t>(v) * max_pixel_size + longer / 2) / longer));
  };
  auto resized = imaging::media::resize_lanczos3(image, side(w), side(h));
  if (!resized) return base::fail(resized.error().text);
  return std::move(resized).value();
}

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

class Mapping {
 public:
  Mapping(void* data, std::size_t size) : data_(data), size_(size) {}
  ~Mapping() {
    if (data_ != MAP_FAILED) ::munmap(data_, size_);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool ok() const { return data_ != MAP_FAILED; }
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(data_), size_}; }

 private:
  void* data_;
  std::size_t size_;
};

}  // namespace

base::Result<RenderedRaw, std::string> render_bytes(std::span<const std::uint8_t> file,
                                                    std::uint32_t max_pixel_size) {
  // LibRaw reports through return codes but may let an allocation failure
  // escape as an exception; it must not leave this layer.
  try {
    auto image = render_image(file, max_pixel_size);
    if (!image) return base::fail(std::move(image).error());
    return RenderedRaw{image.value().width, image.value().height, std::move(image).value().pixels};
  } catch (const std::bad_alloc&) {
    return base::fail(std::string("out of memory"));
  } catch (const std::exception& e) {
    return base::fail(std::string(e.what()));
  } catch (...) {
    return base::fail(std::string("LibRaw failed"));
  }
}

base::Result<RenderedRaw, std::string> render_fd(int fd, std::uint32_t max_pixel_size) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return base::fail("cannot read the file: " + errno_text());
  if (!S_ISREG(info.st_mode)) return base::fail(std::string("not a regular file"));
  if (info.st_size <= 0) return base::fail(std::string("the file is empty"));
  const auto size = static_cast<std::size_t>(info.st_size);
  const Mapping mapping(::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0), size);
  if (!mapping.ok()) return base::fail("cannot map the file: " + errno_text());
  return render_bytes(mapping.bytes(), max_pixel_size);
}

}  // namespace platform::linux::raw_render
