#pragma once
// Which file extensions name camera RAW files, JPEGs and other rendered images.
#include <array>
#include <filesystem>
#include <span>
#include <string_view>

namespace imaging::media::formats {

inline constexpr std::array<std::string_view, 9> RAW_EXTENSIONS = {"cr2", "cr3", "nef", "arw", "raf",
                                                                   "orf", "dng", "pef", "rw2"};
inline constexpr std::array<std::string_view, 2> JPEG_EXTENSIONS = {"jpg", "jpeg"};
inline constexpr std::array<std::string_view, 8> RENDERED_EXTENSIONS = {"jpg",  "jpeg", "png", "webp",
                                                                        "tiff", "tif",  "bmp", "gif"};

/// True when `path` has an extension that is valid UTF-8 and equals one entry
/// of `list`, ignoring ASCII case.
bool has_extension_in(const std::filesystem::path& path, std::span<const std::string_view> list);

}  // namespace imaging::media::formats
