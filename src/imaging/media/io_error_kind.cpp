/*
 * Turns errno values into fixed kind names through a single switch, then wraps the name for log
 * text. The names are string literals, so the returned views stay valid for the life of the
 * program. No state is kept and errno itself is not read; the caller passes the value in.
 */
#include "imaging/media/io_error_kind.hpp"

#include <cerrno>

namespace imaging::media {

std::string_view io_error_kind_name(int err) {
  switch (err) {
    case ENOENT: return "NotFound";
    // Two errno values share this name, so the log text alone cannot tell them apart.
    case EACCES:
    case EPERM: return "PermissionDenied";
    case ECONNREFUSED: return "ConnectionRefused";
    case ECONNRESET: return "ConnectionReset";
    case EHOSTUNREACH: return "HostUnreachable";
    case ENETUNREACH: return "NetworkUnreachable";
    case ECONNABORTED: return "ConnectionAborted";
    case ENOTCONN: return "NotConnected";
    case EADDRINUSE: return "AddrInUse";
    case EADDRNOTAVAIL: return "AddrNotAvailable";
    case ENETDOWN: return "NetworkDown";
    case EPIPE: return "BrokenPipe";
    case EEXIST: return "AlreadyExists";
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so a separate case for it would not
    // compile.
    case EAGAIN: return "WouldBlock";
    case ENOTDIR: return "NotADirectory";
    case EISDIR: return "IsADirectory";
    case ENOTEMPTY: return "DirectoryNotEmpty";
    case EROFS: return "ReadOnlyFilesystem";
    case ELOOP: return "FilesystemLoop";
    case ESTALE: return "StaleNetworkFileHandle";
    case EINVAL: return "InvalidInput";
    case ETIMEDOUT: return "TimedOut";
    case ENOSPC: return "StorageFull";
    case ESPIPE: return "NotSeekable";
    case EDQUOT: return "FilesystemQuotaExceeded";
    case EFBIG: return "FileTooLarge";
    case EBUSY: return "ResourceBusy";
    case ETXTBSY: return "ExecutableFileBusy";
    case EDEADLK: return "Deadlock";
    case EXDEV: return "CrossesDevices";
    case EMLINK: return "TooManyLinks";
    case ENAMETOOLONG: return "InvalidFilename";
    case E2BIG: return "ArgumentListTooLong";
    case EINTR: return "Interrupted";
    case ENOSYS: return "Unsupported";
    case ENOMEM: return "OutOfMemory";
    case EINPROGRESS: return "InProgress";
    default: return "Uncategorized";
  }
}

// An empty optional and an errno of 0 differ: the first gives "None", while 0 matches no case and
// gives "Some(Uncategorized)".
std::string describe_io_kind(std::optional<int> err) {
  if (!err) return "None";
  return "Some(" + std::string(io_error_kind_name(*err)) + ")";
}

}  // namespace imaging::media
