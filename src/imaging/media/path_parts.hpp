#pragma once
// The name, stem, extension and parent of a path, as bytes. A name's
// extension is what follows its last '.', unless that '.' begins the name:
// ".jpg" is a name without extension, "a.jpg." has the empty extension.
// Trailing separators and "." components do not count as names.
#include <optional>
#include <string_view>

namespace imaging::media::path_parts {

/// The last component when it is a name (not "..", not the root); none otherwise.
std::optional<std::string_view> file_name(std::string_view path);

/// The file name without its extension; none when there is no file name.
std::optional<std::string_view> stem(std::string_view path);

/// The text after the file name's last '.', when it has one (see above).
std::optional<std::string_view> extension(std::string_view path);

/// Everything before the last component (without trailing separators); empty
/// for a bare name, none for the root or an empty path.
std::optional<std::string_view> parent(std::string_view path);

}  // namespace imaging::media::path_parts
