/*
 * Turns error codes into two kinds of text: a sentence with the system's error number, and a fixed
 * one-word kind. A private category lets "not UTF-8" travel as an ordinary std::error_code beside
 * the system's errors. The category therefore has to be checked before the number, since the
 * private value 1 would otherwise read as EPERM.
 */
#include "imaging/edit_bridge/fs_kind.hpp"

#include <cerrno>
#include <string>

namespace imaging::edit_bridge {
namespace {

// A category of one error: text that should have been UTF-8 and is not.
class InvalidDataCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "invalid data"; }
  std::string message(int) const override { return "stream did not contain valid UTF-8"; }
};

// Error categories compare by address, so everything here must use this one instance; a second
// object would not be recognised by fs_kind_name.
const InvalidDataCategory& invalid_data_category() {
  static const InvalidDataCategory category;
  return category;
}

}  // namespace

// The value must not be 0, because an error_code of 0 tests as no error.
std::error_code invalid_data_error() { return {1, invalid_data_category()}; }

std::string os_error_text(const std::error_code& error) {
  // ENOENT, for example, gives "No such file or directory (os error 2)"; in other categories the
  // number is no system error, so it is left out.
  if (error.category() == std::generic_category() || error.category() == std::system_category())
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
  return error.message();
}

base::IoError io_error(const std::error_code& error) { return base::IoError::other(os_error_text(error)); }

std::string_view fs_kind_name(const std::error_code& error) {
  if (error.category() == invalid_data_category()) return "InvalidData";
  if (error.category() != std::generic_category() && error.category() != std::system_category())
    return "Uncategorized";
  switch (error.value()) {
    case ENOENT: return "NotFound";
    case EACCES:
    case EPERM: return "PermissionDenied";
    case EEXIST: return "AlreadyExists";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EROFS: return "ReadOnlyFilesystem";
    case ELOOP: return "FilesystemLoop";
    case ESTALE: return "StaleNetworkFileHandle";
    case ENOSPC: return "StorageFull";
    case EDQUOT: return "QuotaExceeded";
    case EFBIG: return "FileTooLarge";
    case EBUSY: return "ResourceBusy";
    case EXDEV: return "CrossesDevices";
    case ENAMETOOLONG: return "InvalidFilename";
    case EMLINK: return "TooManyLinks";
    case ETXTBSY: return "ExecutableFileBusy";
    case EINVAL: return "InvalidInput";
    // On Linux ENOTSUP has the same value as EOPNOTSUPP, and EWOULDBLOCK the same as EAGAIN, so
    // adding either as a case would not compile.
    case ENOSYS:
    case EOPNOTSUPP: return "Unsupported";
    case ENOMEM: return "OutOfMemory";
    case ETIMEDOUT: return "TimedOut";
    case EAGAIN: return "WouldBlock";
    case EDEADLK: return "Deadlock";
    case EINTR: return "Interrupted";
    default: return "Uncategorized";
  }
}

}  // namespace imaging::edit_bridge
