/*
 * Writes derivative files by replacement and clears out the temporaries that dead writers left.
 * Both writers hand the same replace options to the base replacement code; one passes bytes
 * straight through, the other encodes the image first. The clean-up relies on file names alone to
 * find an owner: the process id is parsed out of the name, the kernel is asked whether that
 * process still exists, and the file goes only when it does not.
 */
#include "imaging/media/tmp_files.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "base/atomic_file.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::media {
namespace {

constexpr int k_thumbnail_quality = 75;
constexpr base::ReplaceOptions k_derivative{base::Durability::Unflushed, false};

errors::ImagingError codec_error(std::string detail) {
  return errors::ImagingError(errors::ImagingError::ImageCodec{std::move(detail)});
}

// Checked before parsing because `from_chars` stops quietly at the first other character: "12a"
// would otherwise pass as process 12.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// A process that no longer exists; one we may not signal is still running.
bool has_ended(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

void remove_stale_in(const std::filesystem::path& folder, int own_pid) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto owner = temporary_owner(it->path().filename().string());
    // The name is parsed first, so a finished file is passed over without a question to the
    // kernel. An id that now belongs to another process counts as running, and its file stays.
    if (!owner || *owner == own_pid || !has_ended(*owner)) continue;
    std::error_code entry_ec;
    // Each entry has its own error code, so one unreadable entry does not end the scan.
    // `is_regular_file` follows links, hence the separate link test.
    if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
    std::filesystem::remove(it->path(), entry_ec);
  }
}

}  // namespace

// Works from the end of the name, since {name} may hold dots itself: "a.jpg.412-7.tmp" loses
// ".tmp", the last dot leaves the tag "412-7", and the text before its dash gives 412.
std::optional<int> temporary_owner(std::string_view file_name) {
  constexpr std::string_view k_suffix = ".tmp";
  if (!file_name.ends_with(k_suffix)) return std::nullopt;
  file_name.remove_suffix(k_suffix.size());
  const auto dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view tag = file_name.substr(dot + 1);  // "{pid}-{n}"
  const auto dash = tag.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const std::string_view pid_text = tag.substr(0, dash);
  if (!all_digits(pid_text) || !all_digits(tag.substr(dash + 1))) return std::nullopt;
  int pid = 0;
  const auto [rest, error] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
  // An id too large for `int` is no owner. Zero must not pass either: `kill` would take it as the
  // caller's own process group.
  if (error != std::errc() || pid <= 0) return std::nullopt;
  return pid;
}

void remove_stale_temporaries(const std::filesystem::path& folder) {
  const int own_pid = static_cast<int>(::getpid());
  remove_stale_in(folder, own_pid);
  // The derivatives sit in one sub-folder per first two hash characters.
  std::error_code ec;
  // Goes one level down and no further. A linked directory is skipped, so nothing outside `folder`
  // is swept.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec)) remove_stale_in(it->path(), own_pid);
  }
}

base::Result<void, base::IoError> write_bytes_atomic(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes) {
  return base::replace_file(target, bytes, k_derivative);
}

base::Result<void, errors::ImagingError> write_via_tmp(const std::filesystem::path& target, const Image& image) {
  // Encoding comes first, so an image that cannot be encoded never creates a temporary file.
  auto encoded = jpeg::encode(image, k_thumbnail_quality);
  if (!encoded) return base::fail(codec_error(encoded.error()));
  auto replacement = base::FileReplacement::begin(target, k_derivative);
  if (!replacement) return base::fail(codec_error(replacement.error().message()));
  if (auto written = replacement->write(encoded.value()); !written) {
    return base::fail(codec_error(written.error().message()));
  }
  if (auto committed = replacement->commit(); !committed) {
    return base::fail(errors::ImagingError(std::move(committed).error()));
  }
  return {};
}

}  // namespace imaging::media
