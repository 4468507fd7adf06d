/*
 * Decides where a seeded photo may be staged and puts it there, reporting a refusal or failure as
 * message text in the result. check_new_path vets a path by its text alone, while
 * check_staging_root compares two folders after resolving them on disk. link_or_copy does not look
 * at where its destination lies, so both checks belong before a destination is built from a corpus
 * path. It relies on same_bytes to judge a file that is already there. The functions share no
 * state, and sha256_of_path stands apart from the staging itself.
 */
#include "tools/engagement_seeder/staging.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "base/io_error.hpp"
#include "base/utf8.hpp"

namespace tools::engagement_seeder {
namespace fs = std::filesystem;
namespace {

std::string shown(const fs::path& path) { return base::display_path(path); }

// True when both files hold the same bytes; false also when either cannot be
// read, which stops the seed like any other mismatch.
bool same_bytes(const fs::path& a, const fs::path& b) {
  const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  struct stat sa {}, sb {};
  // Comparing sizes first settles most mismatches without reading, and it lets the loop below stop
  // at the end of the first file without checking that the second one ends there too.
  if (same) same = ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && sa.st_size == sb.st_size;
  std::vector<char> ba(65536), bb(65536);
  while (same) {
    const ssize_t na = ::read(fa, ba.data(), ba.size());
    if (na < 0 && errno == EINTR) continue;
    // Zero means the first file ended with all blocks equal; a negative count is a read error and
    // gives false.
    if (na <= 0) {
      same = na == 0;
      break;
    }
    // read may deliver fewer bytes than asked, so the second file is read until it has supplied as
    // many as the first did. If 65536 bytes came from the first and 4096 from the second, the next
    // call asks for 61440 more. An early end or an error leaves got short, which counts as a
    // difference.
    std::size_t got = 0;
    while (got < static_cast<std::size_t>(na)) {
      const ssize_t nb = ::read(fb, bb.data() + got, static_cast<std::size_t>(na) - got);
      if (nb < 0 && errno == EINTR) continue;
      if (nb <= 0) break;
      got += static_cast<std::size_t>(nb);
    }
    same = got == static_cast<std::size_t>(na) && std::equal(ba.begin(), ba.begin() + na, bb.begin());
  }
  // Either open may have succeeded without the other, so the descriptors are closed separately.
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace

base::Result<void, std::string> check_new_path(std::string_view new_path) {
  const auto refuse = [&] {
    return base::fail("corpus new_path " + std::string(new_path) +
                      " is not a relative path of plain folder and file names");
  };
  if (new_path.empty() || new_path.front() == '/') return refuse();
  // Takes the path apart at its slashes. For "kid_01/photo_001.jpg" the first part is "kid_01",
  // start becomes 7, and the second part has no slash after it, which ends the loop with success.
  // A doubled or trailing slash yields an empty part and is refused.
  std::size_t start = 0;
  for (;;) {
    const auto slash = new_path.find('/', start);
    const auto part = new_path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    // A NUL byte is refused because C calls that take the path as a C string would stop reading at
    // it and act on a shorter name.
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) return refuse();
    if (slash == std::string_view::npos) return {};
    start = slash + 1;
  }
}

base::Result<void, std::string> check_staging_root(const fs::path& staging_root, const fs::path& corpus_dir) {
  std::error_code error;
  // weakly_canonical resolves links and ".." in the part of the path that exists, so a staging
  // root that has yet to be created can still be compared.
  const fs::path root = fs::weakly_canonical(staging_root, error);
  if (error) return base::fail("resolve --staging-root " + shown(staging_root) + ": " + error.message());
  const fs::path corpus = fs::weakly_canonical(corpus_dir, error);
  if (error) return base::fail("resolve --corpus-dir " + shown(corpus_dir) + ": " + error.message());
  auto c = corpus.begin();
  auto r = root.begin();
  // Whole components are compared, not text prefixes: with the corpus at /data/corpus,
  // /data/corpus2 differs in its last component and is accepted, while /data/corpus/staged matches
  // until the corpus runs out and is refused.
  for (; c != corpus.end() && r != root.end(); ++c, ++r) {
    if (c->empty()) break;  // the trailing separator of a folder path
    if (*c != *r) return {};
  }
  // Corpus components are left over, so the root is a parent of the corpus, such as /data for
  // /data/corpus, and that is allowed.
  if (c != corpus.end() && !c->empty()) return {};
  return base::fail("staging root " + shown(staging_root) + " lies inside the corpus " + shown(corpus_dir) +
                    "; staged files would be the corpus originals (pick another --staging-root)");
}

base::Result<void, std::string> link_or_copy(const fs::path& source, const fs::path& destination) {
  struct stat dest_info {};
  if (::stat(destination.c_str(), &dest_info) == 0) {
    struct stat source_info {};
    // Device and inode together identify a file, so a hard link made by an earlier run is
    // recognised without reading its contents.
    const bool itself = ::stat(source.c_str(), &source_info) == 0 && source_info.st_dev == dest_info.st_dev &&
                        source_info.st_ino == dest_info.st_ino;
    if (itself || same_bytes(source, destination)) return {};
    return base::fail("staged file " + shown(destination) + " differs from corpus file " + shown(source) +
                      "; remove it or pick another --staging-root");
  }
  const fs::path parent = destination.parent_path();
  std::error_code error;
  fs::create_directories(parent, error);
  if (error) return base::fail("create parent " + shown(parent) + ": " + error.message());
  if (::link(source.c_str(), destination.c_str()) == 0) return {};
  // errno is saved at once, because later calls may overwrite it before the message is built.
  const int link_errno = errno;
  // EXDEV means the two names are on different file systems, where a hard link is impossible; that
  // case falls through to the copy. Other failures are reported, including EEXIST, since link does
  // not replace an existing name.
  if (link_errno != EXDEV) {
    return base::fail("hard-link " + shown(source) + " -> " + shown(destination) + ": " +
                      base::IoError::from_errno(link_errno).message());
  }
  fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
  if (error) return base::fail("copy " + shown(source) + " -> " + shown(destination) + ": " + error.message());
  return {};
}

// Hashes the displayed path, not the file's contents, so the same photo under another path gets
// another digest.
std::string sha256_of_path(const fs::path& path) {
  const std::string text = base::display_path(path);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // The high half of the byte comes first: 0xAF gives 10 and 15, hence "af".
    hex.push_back(k_hex[digest[i] >> 4]);
    hex.push_back(k_hex[digest[i] & 0x0F]);
  }
  return hex;
}

}  // namespace tools::engagement_seeder
