#include "platform/linux/libraw_renderer.hpp"

#include <libraw/libraw.h>

#include <algorithm>
#include <memory>

#include "imaging/media/resample.hpp"

namespace platform::linux {
namespace {

using imaging::media::Image;

std::string libraw_error(int code) { return libraw_strerror(code); }

struct MemImageFree {
  void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

base::Result<Image, std::string> render_image(const std::filesystem::path& path, std::uint32_t max_pixel_size) {
  // LibRaw keeps several hundred kilobytes of state: never on the stack.
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  auto& params = raw->imgdata.params;
  params.output_bps = 8;
  params.output_color = 1;  // sRGB
  params.use_camera_wb = 1;
  params.user_flip = -1;  // the file's own orientation
  if (const int rc = raw->open_file(path.c_str()); rc != LIBRAW_SUCCESS) return base::fail(libraw_error(rc));
  // Half-size rendering skips demosaicing and quarters the work; it is
  // enough whenever half the sensor still covers the requested size.
  const auto& sizes = raw->imgdata.sizes;
  if (std::max(sizes.width, sizes.height) / 2 >= max_pixel_size) params.half_size = 1;
  if (const int rc = raw->unpack(); rc != LIBRAW_SUCCESS) return base::fail(libraw_error(rc));
  if (const int rc = raw->dcraw_process(); rc != LIBRAW_SUCCESS) return base::fail(libraw_error(rc));
  int rc = LIBRAW_SUCCESS;
  std::unique_ptr<libraw_processed_image_t, MemImageFree> processed(raw->dcraw_make_mem_image(&rc));
  if (!processed || rc != LIBRAW_SUCCESS) return base::fail(libraw_error(rc));
  if (processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8 ||
      (processed->colors != 3 && processed->colors != 1))
    return base::fail(std::string("unexpected rendered image format"));
  const std::uint32_t w = processed->width;
  const std::uint32_t h = processed->height;
  const std::size_t count = static_cast<std::size_t>(w) * h;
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

}  // namespace

base::Result<RenderedRaw, std::string> LibRawRenderer::render(const std::filesystem::path& path,
                                                            std::uint32_t max_pixel_size) const {
  // LibRaw reports through return codes but may let an allocation failure
  // escape as an exception; it must not leave this layer.
  try {
    auto image = render_image(path, max_pixel_size);
    if (!image) return base::fail(std::move(image).error());
    return RenderedRaw{image.value().width, image.value().height, std::move(image).value().pixels};
  } catch (const std::exception& e) {
    return base::fail(std::string(e.what()));
  } catch (...) {
    return base::fail(std::string("LibRaw failed"));
  }
}

}  // namespace platform::linux
