/*
 * Splits paths purely as text, without touching the file system. One splitter normalises the tail
 * and cuts off the last component; the name, stem, extension and parent all derive from it.
 * Results are views into the caller's text, which must outlive them.
 */
#include "imaging/media/path_parts.hpp"

namespace imaging::media::path_parts {
namespace {

struct Split {
  std::string_view before;  // the path up to the last component, separators kept
  std::string_view last;    // the last component, may be empty
};

// Drops trailing separators and trailing "." components, then cuts off the
// last component.
Split split_last(std::string_view path) {
  // Repeats because removing "." can expose more separators: "a/b/./" becomes "a/b/.", then
  // "a/b/", then "a/b", split into "a/" and "b".
  for (;;) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == "." && path.size() > 1 && slash != std::string_view::npos) {
      path = path.substr(0, slash + 1);
      continue;
    }
    return {slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1), last};
  }
}

}  // namespace

std::optional<std::string_view> file_name(std::string_view path) {
  const auto [before, last] = split_last(path);
  // The root "/" splits into "/" and an empty last component, so the empty check covers it.
  if (last.empty() || last == ".." || last == "." || last == "/") return std::nullopt;
  return last;
}

std::optional<std::string_view> stem(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  // For "a.tar.gz" only the last dot counts, leaving "a.tar".
  if (dot == std::string_view::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::optional<std::string_view> parent(std::string_view path) {
  if (path.empty()) return std::nullopt;
  auto [before, last] = split_last(path);
  // Unlike `file_name`, ".." is accepted here: "a/.." has parent "a".
  if (last.empty() || last == "/") return std::nullopt;
  while (before.size() > 1 && before.back() == '/') before.remove_suffix(1);
  return before;
}

}  // namespace imaging::media::path_parts
