#pragma once
// Turning stored pixels upright by the EXIF orientation code.
#include <cstdint>

#include "imaging/media/image.hpp"

namespace imaging::media {

/// The image as it is meant to be seen for orientation `code` (1..8); any
/// other code leaves it unchanged. 2 mirrors left-right, 3 turns 180°, 4
/// mirrors top-bottom, 5 transposes, 6 turns 90° clockwise, 7 transverses, 8
/// turns 270° clockwise.
Image apply_orientation(Image image, std::uint8_t code);

/// The size `size` takes after `apply_orientation` with `code`.
Size oriented_size(Size size, std::uint8_t code);

}  // namespace imaging::media
