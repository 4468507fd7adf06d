/*
 * Puts a file's new content into a temporary sibling and renames it over the target, so the name
 * switches in one step. A replacement runs `begin`, then its writes, then one `commit`; that gives
 * up the descriptor, after which both `write` and `commit` fail. `pending_` marks the object that
 * must unlink the temporary file, and moves hand this duty on. The `replace_file` functions run
 * the whole sequence and leave the clean-up after a failed write to the destructor.
 */
#include "base/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <utility>

#include "base/utf8.hpp"

namespace base {
namespace {

// Relaxed ordering is enough: the atomic increment alone keeps the numbers distinct, and no other
// data is published through it.
std::atomic<std::uint64_t> g_temp_counter{0};

// Must run directly after the failing call, before anything else can overwrite errno.
Failure<IoError> errno_failure() { return fail(IoError::from_errno(errno)); }

// A folder's entry for a renamed file reaches the disk only when the folder
// itself is flushed.
Result<void, IoError> flush_folder(const std::filesystem::path& folder) {
  // A bare name such as "a.json" has an empty parent path, which stands for the current folder.
  const UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return errno_failure();
  if (::fsync(fd.get()) != 0) return errno_failure();
  return {};
}

// Moves `from` to `to` unless `to` exists (errno EEXIST). File systems
// without the kernel's no-replace rename get a hard link and an unlink,
// which refuse an existing name just as well.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // EINVAL and ENOSYS lead to the fallback; EEXIST and other errors go back to the caller with
  // errno still set.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // Linking before unlinking keeps the content under at least one name throughout; when the link
  // fails, `from` is untouched.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  (void)::unlink(from.c_str());
  return true;
}

}  // namespace

std::filesystem::path temp_sibling(const std::filesystem::path& target) {
  const auto name = target.filename();
  const bool names_a_file = !name.empty() && name != "." && name != "..";
  const std::string shown = names_a_file ? utf8_lossy(name.native()) : std::string("cache");
  const std::uint64_t n = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
  // In process 42 the first call turns "/d/a.json" into "/d/a.json.42-0.tmp"; for "/d/" it would
  // give "/d/cache.42-0.tmp".
  const std::string temp_name = shown + "." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
  return (names_a_file ? target.parent_path() : target) / temp_name;
}

Result<FileReplacement, IoError> FileReplacement::begin(const std::filesystem::path& target, ReplaceOptions options) {
  if (options.create_folders && target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return fail(IoError::from_code(ec));
  }
  auto temp = temp_sibling(target);
  (void)::unlink(temp.c_str());  // a stray file of an earlier process with this pid
  // O_EXCL refuses a name that reappeared after the unlink, so an existing file is not opened and
  // written into.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(options.mode)));
  if (!fd) return errno_failure();
  return FileReplacement(target, std::move(temp), std::move(fd), options.durability, options.replace_existing);
}

FileReplacement::FileReplacement(std::filesystem::path target, std::filesystem::path temp, UniqueFd fd,
                                 Durability durability, bool replace_existing)
    : target_(std::move(target)),
      temp_(std::move(temp)),
      fd_(std::move(fd)),
      durability_(durability),
      replace_existing_(replace_existing),
      pending_(true) {}

// Clearing the source's `pending_` keeps its destructor from unlinking a file that now belongs to
// this object.
FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(std::move(other.fd_)),
      durability_(other.durability_),
      replace_existing_(other.replace_existing_),
      pending_(std::exchange(other.pending_, false)) {}

FileReplacement& FileReplacement::operator=(FileReplacement&& other) noexcept {
  // Without this check a self-move would delete its own temporary file. Otherwise the replacement
  // held so far is abandoned before the other is taken over.
  if (this != &other) {
    discard();
    target_ = std::move(other.target_);
    temp_ = std::move(other.temp_);
    fd_ = std::move(other.fd_);
    durability_ = other.durability_;
    replace_existing_ = other.replace_existing_;
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

FileReplacement::~FileReplacement() { discard(); }

// Can run repeatedly: the descriptor is empty and `pending_` false after the first call, so a
// destructor following `commit` does nothing more.
void FileReplacement::discard() {
  fd_.reset();
  if (pending_) ::unlink(temp_.c_str());
  pending_ = false;
}

Result<void, IoError> FileReplacement::write(std::span<const std::uint8_t> bytes) {
  if (!fd_) return fail(IoError::other("replacement already finished"));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The system may accept only part: if 6 of 10 bytes go out, the next round sends the remaining
    // 4 from offset 6.
    const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_failure();
    if (n == 0) return fail(IoError::other("failed to write whole buffer"));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void, IoError> FileReplacement::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Result<void, IoError> FileReplacement::commit() {
  if (!fd_) return fail(IoError::other("replacement already finished"));
  const bool flushed = durability_ == Durability::Flushed;
  Result<void, IoError> outcome;
  // The data must be on disk before the rename, or a power cut could leave the target's name on
  // incomplete content. The next branch releases the descriptor before closing it, so `discard`
  // cannot close it a second time.
  if (flushed && ::fsync(fd_.get()) != 0) {
    outcome = errno_failure();
  } else if (::close(fd_.release()) != 0) {
    // The write-back of a network or full file system may fail only here.
    outcome = errno_failure();
  } else if (!replace_existing_ ? !rename_no_replace(temp_, target_) : ::rename(temp_.c_str(), target_.c_str()) != 0) {
    outcome = errno_failure();
  } else {
    // The target now holds the new content, so a failing folder flush is reported without undoing
    // the rename.
    pending_ = false;
    if (flushed) outcome = flush_folder(target_.parent_path());
  }
  // The outcome has already captured errno, so the close and unlink in here cannot change the
  // reported error.
  discard();
  return outcome;
}

Result<void, IoError> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                   ReplaceOptions options) {
  auto replacement = FileReplacement::begin(target, options);
  if (!replacement) return fail(std::move(replacement).error());
  if (auto written = replacement->write(bytes); !written) return written;
  return replacement->commit();
}

Result<void, IoError> replace_file(const std::filesystem::path& target, std::string_view text, ReplaceOptions options) {
  return replace_file(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

}  // namespace base
