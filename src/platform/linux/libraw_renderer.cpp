/*
 * Opens the file read-only and lets raw_render::render_fd render from the descriptor in the
 * calling process; the descriptor closes on return.
 */
#include "platform/linux/libraw_renderer.hpp"

#include <fcntl.h>

#include <cerrno>
#include <system_error>

#include "base/unique_fd.hpp"
#include "platform/linux/raw_render_helper/libraw_render.hpp"

namespace platform::linux {

base::Result<RenderedRaw, std::string> LibRawRenderer::render(const std::filesystem::path& path,
                                                            std::uint32_t max_pixel_size) const {
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) return base::fail("cannot open the file: " + std::error_code(errno, std::generic_category()).message());
  return raw_render::render_fd(fd.get(), max_pixel_size);
}

}  // namespace platform::linux
