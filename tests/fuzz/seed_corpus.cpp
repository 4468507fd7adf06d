// Writes the seed inputs of the fuzz targets from the camera fixtures:
// fuzz_seed_corpus OUT_DIR (one folder per target is created inside).
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/camera_fixtures.hpp"

namespace cam = test_support::camera;

namespace {

// An 8x8 gradient, three bytes a pixel.
std::vector<std::uint8_t> gradient() {
  std::vector<std::uint8_t> rgb(8 * 8 * 3);
  // The cast keeps the low eight bits, so the values climb in a sawtooth: byte 51 holds 255, byte
  // 52 would be 260 and holds 4. The pixels differ from one another, yet the seed comes out the
  // same on each run.
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 5);
  return rgb;
}

// Encodes the gradient with libpng's simplified API in two passes, first asking for the size and
// then writing into a buffer of that size.
cam::Bytes png_8x8() {
  png_image png{};
  // libpng checks this field before it does anything else with the struct and refuses an image
  // whose version is not set.
  png.version = PNG_IMAGE_VERSION;
  png.width = 8;
  png.height = 8;
  png.format = PNG_FORMAT_RGB;
  const auto rgb = gradient();
  png_alloc_size_t size = 0;
  // With a null buffer nothing is written; libpng only stores the number of bytes it needs in
  // size. The zero row stride means that rows follow each other without padding.
  png_image_write_to_memory(&png, nullptr, &size, 0, rgb.data(), 0, nullptr);
  cam::Bytes out(size);
  png_image_write_to_memory(&png, out.data(), &size, 0, rgb.data(), 0, nullptr);
  // The second call sets size to the bytes it really wrote, so the buffer is cut to that length
  // and no tail of zeros ends up in the seed.
  out.resize(size);
  return out;
}

// Encodes the gradient without loss. The library allocates the output itself, so the bytes are
// copied into a container before that buffer is released.
cam::Bytes webp_8x8() {
  const auto rgb = gradient();
  std::uint8_t* encoded = nullptr;
  // The stride is counted in bytes, not pixels: 8 pixels of 3 bytes give 24 a row.
  const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), 8, 8, 8 * 3, &encoded);
  cam::Bytes out(encoded, encoded + size);
  // Memory handed out by the encoder has to go back through the library's own release function,
  // and only after the copy above.
  WebPFree(encoded);
  return out;
}

// The same JPEG with its baseline frame header claiming width x height.
cam::Bytes claiming(cam::Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  // Starts after the two-byte start-of-image marker, and the bound keeps the furthest write, at i
  // + 8, inside the data. A JPEG without a baseline frame header comes back unchanged.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
    // After the marker come two length bytes and one precision byte, so the height sits at i + 5
    // and the width at i + 7, high byte first. A claim of 65500 is stored as 0xFF 0xDC.
    jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
    jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
    break;
  }
  return jpeg;
}

}  // namespace

// Builds all seeds in memory, then writes one folder per target. The layout of a seed has to match
// how its target reads its input: decode_image and inbox_edit take a leading format byte, the
// others take the bare bytes.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_corpus OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path out(argv[1]);
  // One specification serves all the raw shapes except CR3, which has its own below; small
  // previews keep the seeds short, which keeps mutation quick.
  cam::RawSpec small;
  small.preview_width = 320;
  small.preview_height = 240;
  small.thumb_width = 16;
  small.thumb_height = 16;
  auto cr3 = cam::typical_cr3();
  cr3.tracks = 3;
  // The order counts: the first entry is picked by index at the end of main as an extra seed for
  // exif_reader.
  const std::vector<std::pair<std::string, cam::Bytes>> raws = {
      {"cr2", cam::tiff_raw(cam::TiffShape::Cr2, small)}, {"nef", cam::tiff_raw(cam::TiffShape::Nef, small)},
      {"arw", cam::tiff_raw(cam::TiffShape::Arw, small)}, {"pef", cam::tiff_raw(cam::TiffShape::Pef, small)},
      {"dng", cam::tiff_raw(cam::TiffShape::Dng, small)}, {"orf", cam::orf(small)},
      {"orf_mm", cam::orf(small, "MMOR")},                {"rw2", cam::rw2(small)},
      {"raf", cam::raf(small)},                           {"cr3", cam::cr3(cr3)},
  };
  // Walks that meet the IFD walker's limits: a chain and sub-IFDs that loop
  // back, and sub-IFDs one level deeper than it follows.
  cam::TiffLayout loop;
  const auto looped_sub = loop.ifd({cam::short_(cam::tag::k_orientation, 6)});
  const auto looped_first =
      loop.ifd({cam::long_(cam::tag::k_jpeg_offset, 8), cam::long_(cam::tag::k_jpeg_length, 4),
                cam::longs(cam::tag::k_sub_ifds, {looped_sub, looped_sub})},
               looped_sub);
  // The loop can only be closed now, because looped_sub was laid out before the offset of
  // looped_first existed.
  loop.set_next(looped_sub, looped_first);
  loop.set_first_ifd(looped_first);
  cam::TiffLayout deep;
  std::uint32_t level = deep.ifd({cam::short_(cam::tag::k_compression, 7)});
  // Builds from the inside out: each round wraps the previous directory in a new one that points
  // to it. After four rounds level is the outermost, with four levels of sub-IFDs below it.
  for (int i = 0; i < 4; ++i) level = deep.ifd({cam::long_(cam::tag::k_sub_ifds, level)});
  deep.set_first_ifd(level);
  const std::vector<std::pair<std::string, cam::Bytes>> walks = {{"tiff_loop", loop.take()}, {"tiff_deep", deep.take()}};

  const auto exif = cam::exif_tiff(cam::typical_exif(6));
  const std::vector<std::pair<std::string, cam::Bytes>> photos = {
      {"jpeg", cam::jpeg(16, 16, exif)},
      {"tiff_be", cam::exif_tiff(cam::typical_exif(3), cam::Order::Big)},
      {"png", cam::png_with_exif(exif)},
      {"webp", cam::webp_with_exif(exif, true)},
      {"heif", cam::heif_with_exif(exif)},
      // IFD0 whose EXIF pointer leads back to itself.
      {"exif_loop", {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x69, 0x87, 4, 0, 1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0}},
  };
  // decode_image: the first byte picks the format (JPEG, PNG, WebP, TIFF,
  // BMP, GIF), the rest is the file.
  const cam::Bytes gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFF,
                          0xFF, 0x00, 0x00, 0x00, 0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00,
                          0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  const cam::Bytes bmp = {0x42, 0x4D, 0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36, 0x00, 0x00, 0x00, 0x28,
                          0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x13, 0x0B, 0x00, 0x00, 0x13, 0x0B, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00};
  const std::vector<std::tuple<std::string, std::uint8_t, cam::Bytes>> images = {
      {"jpeg", 0, cam::jpeg(16, 16, exif)},   {"png", 1, cam::png_with_exif(exif)},
      {"webp", 2, cam::webp_with_exif(exif, true)}, {"tiff", 3, cam::tiff_raw(cam::TiffShape::Dng, small)},
      {"bmp", 4, bmp},                        {"gif", 5, gif},
  };
  std::filesystem::create_directories(out / "decode_image");
  for (const auto& [name, format, bytes] : images) {
    // Braces make a sequence of one element that holds the format byte; parentheses would take the
    // same number as a length.
    cam::Bytes seed{format};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    cam::write_file(out / "decode_image" / ("seed_" + name), seed);
  }
  // inbox_edit: the first byte picks the format (JPEG, PNG, WebP), the rest
  // is the file; whole images, a JPEG cut short and one claiming a size
  // beyond what may be decoded.
  const auto edit_jpeg = cam::jpeg(16, 16, exif);
  // The cut JPEG keeps the first half of the bytes, so its start is intact and the data ends
  // early. The huge one claims 65500 x 65500, about 4.29 billion pixels, while the file itself
  // stays tiny.
  const std::vector<std::tuple<std::string, std::uint8_t, cam::Bytes>> edits = {
      {"jpeg", 0, edit_jpeg},
      {"jpeg_cut", 0, cam::Bytes(edit_jpeg.begin(), edit_jpeg.begin() + static_cast<std::ptrdiff_t>(edit_jpeg.size() / 2))},
      {"jpeg_huge", 0, claiming(edit_jpeg, 65500, 65500)},
      {"png", 1, png_8x8()},
      {"webp", 2, webp_8x8()},
  };
  std::filesystem::create_directories(out / "inbox_edit");
  for (const auto& [name, format, bytes] : edits) {
    // Same layout as the decode_image seeds: format byte first, then the file, here with the
    // numbering of this target's shorter format list.
    cam::Bytes seed{format};
    seed.insert(seed.end(), bytes.begin(), bytes.end());
    cam::write_file(out / "inbox_edit" / ("seed_" + name), seed);
  }
  // page_message: the glue's calls, and the shapes the reader refuses.
  const std::vector<std::pair<std::string, std::string>> messages = {
      {"call", R"({"token":"token","cmd":"list_session_photos","args":{"engagementId":"e1"}})"},
      {"no_args", R"({"token":"token","cmd":"take_unclean_exit_report","args":null})"},
      {"nested", R"({"token":"token","cmd":"x","args":{"a":[[{"b":[""[["]}]]}})"},
      {"other_token", R"({"token":"other","cmd":"x"})"},
  };
  // These seeds carry no leading byte, since the target reads its whole input as text. It expects
  // the token "token", so the seed with another token covers the refusal.
  std::filesystem::create_directories(out / "page_message");
  for (const auto& [name, text] : messages)
    cam::write_file(out / "page_message" / ("seed_" + name), cam::Bytes(text.begin(), text.end()));

  std::filesystem::create_directories(out / "inspect_source");
  std::filesystem::create_directories(out / "exif_reader");
  for (const auto& [name, bytes] : raws) cam::write_file(out / "inspect_source" / ("seed_" + name), bytes);
  // The looping and the deep directories go to both targets, since each of them has to walk IFDs.
  for (const auto& [name, bytes] : walks) {
    cam::write_file(out / "inspect_source" / ("seed_" + name), bytes);
    cam::write_file(out / "exif_reader" / ("seed_" + name), bytes);
  }
  for (const auto& [name, bytes] : photos) cam::write_file(out / "exif_reader" / ("seed_" + name), bytes);
  // This is the CR2 file, so the EXIF reader also starts from a whole TIFF-based raw and not just
  // from small blocks; putting another entry first in raws would change what this seed holds.
  cam::write_file(out / "exif_reader" / "seed_cr2", raws[0].second);
  return 0;
}
