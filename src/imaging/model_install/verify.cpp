/*
 * Decides whether a model on disk may be used by hashing it again and comparing the result with
 * the digest stored in a file beside it. verify_installed_model reads the sidecar first and hashes
 * the model only when that read succeeds. Negative answers come in two sorts: a missing sidecar or
 * a mismatch deletes files, while a failed read of either file answers false and leaves both in
 * place for a later run.
 */
#include "imaging/model_install/verify.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/io_error.hpp"
#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "hashing/file_hash.hpp"
#include "logging/log.hpp"

namespace imaging::model_install {
namespace {

constexpr std::string_view k_target = "imaging::model_install";

// Strips ASCII whitespace from both ends, so a digest stored with a final newline still compares
// equal. Text made only of blanks becomes empty.
std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A sidecar holds 64 characters; anything much longer is not one and is
// read only as far as this bound.
constexpr std::size_t k_max_sidecar_bytes = 4096;

// The sidecar's text, or the errno of the failure.
base::Result<std::string, int> read_sidecar(const std::filesystem::path& path) {
  base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return base::fail(errno);
  std::string text(k_max_sidecar_bytes, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
    // A signal can interrupt the read before a byte arrives; the same read is then tried again and
    // not reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(errno);
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  // Cuts off the zero bytes that were never filled. trim does not remove them, so they would make
  // the length differ from the digest's.
  text.resize(filled);
  return text;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::filesystem::path sidecar_path_for(const std::filesystem::path& path) {
  return std::filesystem::path(path.native() + ".sha256");
}

bool digests_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool model_matches_expected_hash(const std::filesystem::path& file, std::string_view expected_hex) {
  const auto digest = hashing::sha256_file(file);
  return digest && digests_equal(digest.value(), expected_hex);
}

bool verify_installed_model(const std::filesystem::path& models_dir, std::string_view local_filename) {
  const std::string name(local_filename);
  const auto model = models_dir / name;
  const auto sidecar = sidecar_path_for(model);
  std::error_code ignored;
  auto text = read_sidecar(sidecar);
  if (!text) {
    const int err = text.error();
    // Only ENOENT counts as proof that there is no sidecar. A refused permission, for example,
    // takes the other branch and deletes nothing.
    if (err == ENOENT) {
      LF_ERROR(k_target, "model " + name +
                             " has no hash sidecar — it never came through the verified install path; removing so "
                             "it is re-downloaded");
      std::filesystem::remove(model, ignored);
    } else {
      LF_WARN(k_target, "transient error reading hash sidecar for " + name + ": " +
                            base::IoError::from_errno(err).message() +
                            "; leaving the model on disk and treating it as unusable for this run");
    }
    return false;
  }
  const std::string recorded(trim(text.value()));
  const auto digest = hashing::sha256_file(model);
  if (!digest) {
    LF_WARN(k_target, "transient error hashing model " + name + ": " + digest.error().message() +
                          "; leaving the file on disk and treating it as unusable for this run");
    return false;
  }
  // An empty or shortened sidecar already fails on its length, so it is handled as a mismatch and
  // both files are removed.
  if (digests_equal(digest.value(), recorded)) return true;
  LF_ERROR(k_target, "model " + name +
                         " failed load-time integrity re-verification (sidecar hash mismatch); removing corrupted file "
                         "so it is re-downloaded");
  std::filesystem::remove(model, ignored);
  std::filesystem::remove(sidecar, ignored);
  return false;
}

}  // namespace imaging::model_install
