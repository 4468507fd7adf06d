#include "imaging/edit_bridge/text_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"

namespace imaging::edit_bridge {

base::Result<std::string, std::error_code> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::fail(std::error_code(errno, std::generic_category()));
  std::string text;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(std::error_code(errno, std::generic_category()));
    }
    if (static_cast<std::size_t>(n) > max_bytes - text.size())
      return base::fail(std::error_code(EFBIG, std::generic_category()));
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!base::is_valid_utf8(text)) return base::fail(invalid_data_error());
  return text;
}

}  // namespace imaging::edit_bridge
