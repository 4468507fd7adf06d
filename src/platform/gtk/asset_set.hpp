#pragma once
// The interface's files as compiled into the program: each one Brotli stream,
// plus the script hashes the page's security policy lists.
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform::gtk {

struct EmbeddedAsset {
  std::string_view key;     // path from the origin root, beginning with "/"
  std::string_view brotli;  // one complete Brotli stream of the file's bytes
};

/// The inline-script hashes of one page, in document order.
struct PageHashes {
  std::string_view page_key;
  std::span<const std::string_view> hashes;
};

/// Views into constant storage: copying a set copies no file.
struct AssetSet {
  std::span<const EmbeddedAsset> assets;
  std::span<const PageHashes> page_hashes;
  std::span<const std::string_view> global_hashes;  // one per script asset, sorted

  /// The asset stored under `key` exactly, or null.
  const EmbeddedAsset* find(std::string_view key) const;

  /// The asset a request for `path` is answered with: the path itself, then
  /// with ".html" appended, then with "/index.html" appended, then
  /// "/index.html". Null only when none of them exists.
  const EmbeddedAsset* resolve(std::string_view path) const;

  /// The inline-script hashes of the page stored under `key`; empty for
  /// anything that is not a page.
  std::span<const std::string_view> hashes_of_page(std::string_view key) const;
};

/// The complete decompressed stream, or why it could not be decoded. A stream
/// with trailing bytes or cut short is an error, not a partial file.
base::Result<std::string, std::string> decompress_brotli(std::string_view stream);

/// The content type a file is served with, from its extension.
std::string_view mime_type_for(std::string_view path);

/// A security-policy hash source: "'sha256-" + Base64 of the SHA-256 of
/// `bytes` + "'".
std::string csp_sha256(std::string_view bytes);

}  // namespace platform::gtk
