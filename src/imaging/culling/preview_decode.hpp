#pragma once
// Reading and decoding the preview file of one photo for the cull.
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "imaging/media/image.hpp"

namespace imaging::culling {

/// The preview at `path`, decoded in the format its extension names. The
/// error is the reader's or the decoder's own text.
base::Result<media::Image, std::string> decode_preview(const std::filesystem::path& path);

}  // namespace imaging::culling
