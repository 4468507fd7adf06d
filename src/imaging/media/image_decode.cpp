/*
 * Decodes PNG, WebP, TIFF, BMP and GIF data held in memory into packed 8-bit RGB or RGBA, and
 * passes JPEG data on to its own decoder. The caller picks the format, for which a lookup by file
 * extension is offered, and one dispatcher calls the matching decoder. Each decoder learns the
 * dimensions first, refuses sizes over a shared memory limit, and only then allocates pixels.
 * Images with alpha pass through a common step that drops a fully opaque channel. Failures come
 * back as text, taken from the library where it supplies some.
 */
#include "imaging/media/image_decode.hpp"

#include <gif_lib.h>
#include <png.h>
#include <stb_image.h>
#include <tiffio.h>
#include <webp/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "imaging/media/formats.hpp"

namespace imaging::media {
namespace {

constexpr std::uint64_t k_max_bytes = jpeg::k_max_decode_bytes;

// The result is the reason to refuse, so an empty optional means the decoder may go on. Zero
// dimensions are refused here too, which lets the decoders treat a missing or clamped size as 0.
std::optional<std::string> too_large(std::uint64_t width, std::uint64_t height, std::uint64_t channels) {
  if (width == 0 || height == 0) return std::string("image has no pixels");
  if (width * height * channels > k_max_bytes)
    return "image of " + std::to_string(width) + "x" + std::to_string(height) + " exceeds the memory limit";
  return std::nullopt;
}

// Keeps the alpha channel only when some pixel is not opaque.
Image from_rgba(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba) {
  Image image{w, h, 4, std::move(rgba)};
  for (std::size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) return image;
  // Reached only when every alpha byte is 255, so dropping the channel loses nothing. The move
  // lets to_rgb compact the same buffer instead of copying it.
  return to_rgb(std::move(image));
}

// libpng allocates a chunk's declared length before reading it, so a few
// bytes declaring a gigabyte of EXIF would be honoured. In memory every chunk
// must fit in what is left of the data: refuse one that claims more.
bool png_chunk_runs_past_end(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t k_signature = 8;
  constexpr std::size_t k_frame = 12;  // length, type, CRC
  std::size_t pos = k_signature;
  // The first test keeps the subtraction from wrapping. Eight bytes are needed to read a chunk's
  // length and type; a shorter tail ends the scan and is left to libpng to judge.
  while (pos <= bytes.size() && bytes.size() - pos >= 8) {
    // PNG stores lengths with the high byte first, whatever the machine's order.
    const std::uint64_t length = (std::uint64_t{bytes[pos]} << 24) | (std::uint64_t{bytes[pos + 1]} << 16) |
                                 (std::uint64_t{bytes[pos + 2]} << 8) | bytes[pos + 3];
    // The declared length covers the chunk's data only, so the 12 bytes around it are added. A
    // first chunk of length 13 at position 8 needs 25 bytes and puts the next chunk at 33.
    if (length + k_frame > bytes.size() - pos) return true;
    // IEND closes the image, so bytes after it are not read as chunks.
    if (std::memcmp(bytes.data() + pos + 4, "IEND", 4) == 0) return false;
    pos += k_frame + length;
  }
  return false;
}

base::Result<Image, std::string> decode_png(std::span<const std::uint8_t> bytes) {
  if (png_chunk_runs_past_end(bytes)) return base::fail(std::string("PNG chunk runs past the end of the data"));
  // libpng's simplified reader requires the struct to be zeroed, with the version set, before the
  // first call.
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string message = png.message;
    png_image_free(&png);
    return base::fail(std::move(message));
  }
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  // Setting the format asks libpng for 8-bit output whatever depth or palette the file uses. It
  // must come before PNG_IMAGE_SIZE, which works out the buffer size from it.
  png.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  const std::uint8_t channels = alpha ? 4 : 3;
  if (auto refused = too_large(png.width, png.height, channels)) {
    png_image_free(&png);
    return base::fail(std::move(*refused));
  }
  Image image{png.width, png.height, channels, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  // A row stride of 0 means rows packed without gaps, as Image expects. The null background is
  // acceptable because alpha is kept whenever the file has it.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    return base::fail(std::move(message));
  }
  if (alpha) return from_rgba(image.width, image.height, std::move(image.pixels));
  return image;
}

base::Result<Image, std::string> decode_webp(std::span<const std::uint8_t> bytes) {
  WebPBitstreamFeatures features{};
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK)
    return base::fail(std::string("not a decodable WebP image"));
  // WebPDecodeRGB and WebPDecodeRGBA handle still images only, so an animation gets its own
  // message rather than being reported as corrupt.
  if (features.has_animation) return base::fail(std::string("animated WebP images are not supported"));
  const std::uint8_t channels = features.has_alpha ? 4 : 3;
  // The lossless decoder works on four bytes a pixel whatever the output, so
  // the limit counts four.
  if (auto refused = too_large(features.width, features.height, 4)) return base::fail(std::move(*refused));
  // The header's size alone proves nothing: the library allocates the
  // pixels only once the image data's own headers have been read, so a file
  // that claims a huge canvas and holds no image costs nothing.
  int width = 0;
  int height = 0;
  // The library allocates this buffer, so WebPFree must release it, on the early return as well.
  std::unique_ptr<std::uint8_t, void (*)(void*)> decoded(
      features.has_alpha ? WebPDecodeRGBA(bytes.data(), bytes.size(), &width, &height)
                         : WebPDecodeRGB(bytes.data(), bytes.size(), &width, &height),
      WebPFree);
  // The decoded size must match the one checked against the limit, because the copy below takes
  // its length from it.
  if (decoded == nullptr || width != features.width || height != features.height)
    return base::fail(std::string("WebP image data is corrupt"));
  const auto w = static_cast<std::uint32_t>(width);
  const auto h = static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> pixels(decoded.get(), decoded.get() + static_cast<std::size_t>(w) * h * channels);
  // Frees the library's copy before the alpha step, so the two buffers do not both stay alive
  // through it.
  decoded.reset();
  if (features.has_alpha) return from_rgba(w, h, std::move(pixels));
  return Image{w, h, channels, std::move(pixels)};
}

// libtiff reads through these callbacks from memory.
struct TiffMemory {
  // A view of the caller's bytes, which must outlive the decode.
  std::span<const std::uint8_t> bytes;
  // May lie past the end after a seek; tiff_read checks for that before subtracting.
  std::uint64_t pos = 0;
  // The first message libtiff reported, empty while there is none.
  std::string error;
};

tmsize_t tiff_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* m = static_cast<TiffMemory*>(handle);
  if (size < 0 || m->pos >= m->bytes.size()) return 0;
  // A read that crosses the end is cut short: 100 bytes asked for with 30 left copies 30 and
  // returns 30, which libtiff sees as a short read.
  const auto n = std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m->bytes.size() - m->pos);
  std::memcpy(buffer, m->bytes.data() + m->pos, n);
  m->pos += n;
  return static_cast<tmsize_t>(n);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* m = static_cast<TiffMemory*>(handle);
  // SEEK_SET starts from 0. The offset type is unsigned, so a negative relative offset works by
  // wrapping: position 100 plus -4 gives 96.
  std::uint64_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes.size() : 0;
  m->pos = base + offset;
  return m->pos;
}
// Nothing to release: the handle points to a local of decode_tiff, not to an open file.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffMemory*>(handle)->bytes.size(); }
// Returning 0 says that mapping is unavailable, so libtiff uses the read and seek callbacks.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* m = static_cast<TiffMemory*>(user);
  // Only the first message is kept, so later ones that follow from it do not hide the cause. Text
  // beyond 511 characters is cut off.
  if (m->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    m->error = (module != nullptr ? std::string(module) + ": " : std::string()) + text;
  }
  // A non-zero result marks the error as handled, which keeps libtiff from also calling its global
  // handler.
  return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

base::Result<Image, std::string> decode_tiff(std::span<const std::uint8_t> bytes) {
  // Declared before the TIFF handle so that it is destroyed after it: libtiff holds its address
  // until TIFFClose has run.
  TiffMemory memory{bytes, 0, {}};
  std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_error, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_warning, &memory);
  // Caps each single allocation inside libtiff, including those made while opening, before the
  // image size is known.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(k_max_bytes));
  std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
      TIFFClientOpenExt("memory", "rm", &memory, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                        tiff_unmap, options.get()),
      TIFFClose);
  // Prefers libtiff's own message and uses the given text only when none was recorded.
  auto failure = [&](const char* fallback) {
    return base::fail(memory.error.empty() ? std::string(fallback) : memory.error);
  };
  if (!tiff) return failure("not a TIFF image");
  // Both start at 0, so a file without a size tag is refused by the size check.
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h);
  if (auto refused = too_large(w, h, 4)) return base::fail(std::move(*refused));
  // Asking for the file's own orientation keeps the rows as stored; turning
  // them upright is the caller's, as for every other format.
  std::uint16_t stored = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &stored);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
  if (!TIFFReadRGBAImageOriented(tiff.get(), w, h, raster.data(), stored, 0)) return failure("TIFF image data is corrupt");
  // libtiff packs each pixel into one 32-bit integer. Taking it apart with the TIFFGet macros
  // gives R, G, B, A byte order on any machine.
  std::vector<std::uint8_t> rgba(raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    rgba[i * 4] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    rgba[i * 4 + 1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    rgba[i * 4 + 2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    rgba[i * 4 + 3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
  }
  return from_rgba(w, h, std::move(rgba));
}

struct GifMemory {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int gif_read(GifFileType* gif, GifByteType* buffer, int size) {
  auto* m = static_cast<GifMemory*>(gif->UserData);
  // The position never passes the end, because each read advances by no more than is left, so the
  // subtraction cannot wrap. A negative size counts as 0.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), m->bytes.size() - m->pos);
  std::memcpy(buffer, m->bytes.data() + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

// The first frame, drawn on the logical screen; pixels it does not cover, and
// its transparent index, stay transparent.
// giflib has no text for some of its codes (a frame cut short can leave
// none at all): those are named by their number.
std::string gif_error_text(int code) {
  const char* text = GifErrorString(code);
  return text != nullptr ? std::string(text) : "GIF error " + std::to_string(code);
}

// Reads records in file order until the first image, remembering the transparent index that a
// graphics control extension may set before it. That image is decoded to colour indices, then
// painted onto a canvas the size of the logical screen, and the function returns without reading
// later frames. Reaching the terminator first is an error.
base::Result<Image, std::string> decode_gif(std::span<const std::uint8_t> bytes) {
  GifMemory memory{bytes, 0};
  int error = 0;
  // The lambda adapts DGifCloseFile, which wants somewhere to store an error code, to a
  // one-argument deleter.
  std::unique_ptr<GifFileType, void (*)(GifFileType*)> gif(DGifOpen(&memory, gif_read, &error), [](GifFileType* g) {
    int ignored = 0;
    DGifCloseFile(g, &ignored);
  });
  if (!gif) return base::fail(gif_error_text(error));
  const auto screen_w = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
  const auto screen_h = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
  if (auto refused = too_large(screen_w, screen_h, 4)) return base::fail(std::move(*refused));
  // LZW codes are at least three bits and stand for at most 4,096 pixels, so
  // a file cannot hold more pixels than this: a header claiming more is
  // refused before anything is allocated for it.
  const std::uint64_t pixels_possible = static_cast<std::uint64_t>(bytes.size()) * 8 / 3 * 4096;
  if (static_cast<std::uint64_t>(screen_w) * screen_h > pixels_possible)
    return base::fail(std::string("GIF screen is larger than its data could fill"));
  // The starting value is negative and so matches no colour index until an extension sets one.
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return base::fail(gif_error_text(gif->Error));
    if (record == TERMINATE_RECORD_TYPE) return base::fail(std::string("GIF holds no image"));
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
        return base::fail(gif_error_text(gif->Error));
      // Extension blocks start with their own length byte, so the data begins at block + 1. The
      // length test ensures that the four bytes of a graphics control block are there.
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock gcb{};
        DGifExtensionToGCB(block[0], block + 1, &gcb);
        transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read up to the null that ends them, or the next record
      // would be looked for in the middle of this extension.
      while (block != nullptr)
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
          return base::fail(gif_error_text(gif->Error));
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return base::fail(gif_error_text(gif->Error));
    const GifImageDesc& desc = gif->Image;
    // A frame's own colour map takes precedence over the one shared by the whole file.
    const ColorMapObject* colours = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (colours == nullptr) return base::fail(std::string("GIF frame has no colour map"));
    // The frame declares its size separately from the screen and may be larger, so it needs its
    // own check before the index buffer is allocated.
    if (desc.Width <= 0 || desc.Height <= 0 || static_cast<std::uint64_t>(desc.Width) * desc.Height > k_max_bytes ||
        static_cast<std::uint64_t>(desc.Width) * desc.Height > pixels_possible)
      return base::fail(std::string("GIF frame has an invalid size"));
    std::vector<GifByteType> indices(static_cast<std::size_t>(desc.Width) * desc.Height);
    // Interlaced rows arrive in four passes. With a height of 10 the order is 0, 8, then 4, then
    // 2, 6, then 1, 3, 5, 7, 9; each line is stored straight at its final row.
    if (desc.Interlace) {
      static constexpr std::array<int, 4> k_start = {0, 4, 2, 1};
      static constexpr std::array<int, 4> k_step = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int y = k_start[pass]; y < desc.Height; y += k_step[pass])
          if (DGifGetLine(gif.get(), &indices[static_cast<std::size_t>(y) * desc.Width], desc.Width) == GIF_ERROR)
            return base::fail(gif_error_text(gif->Error));
    } else {
      for (int y = 0; y < desc.Height; ++y)
        if (DGifGetLine(gif.get(), &indices[static_cast<std::size_t>(y) * desc.Width], desc.Width) == GIF_ERROR)
          return base::fail(gif_error_text(gif->Error));
    }
    // Zero-filled, so a pixel that is never painted has alpha 0.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(screen_w) * screen_h * 4, 0);
    for (int y = 0; y < desc.Height; ++y) {
      const std::int64_t sy = static_cast<std::int64_t>(desc.Top) + y;
      if (sy < 0 || sy >= screen_h) continue;
      for (int x = 0; x < desc.Width; ++x) {
        // Frame positions are clipped to the screen. On a screen 10 wide, a frame at left 8 and 5
        // wide paints x 0 and 1 and skips the rest.
        const std::int64_t sx = static_cast<std::int64_t>(desc.Left) + x;
        if (sx < 0 || sx >= screen_w) continue;
        const int index = indices[static_cast<std::size_t>(y) * desc.Width + x];
        // An index beyond the colour map is left transparent as well, which also keeps the lookups
        // below within the map.
        if (index == transparent || index >= colours->ColorCount) continue;
        std::uint8_t* p = &rgba[(static_cast<std::size_t>(sy) * screen_w + sx) * 4];
        p[0] = colours->Colors[index].Red;
        p[1] = colours->Colors[index].Green;
        p[2] = colours->Colors[index].Blue;
        p[3] = 255;
      }
    }
    return from_rgba(screen_w, screen_h, std::move(rgba));
  }
}

base::Result<Image, std::string> decode_bmp(std::span<const std::uint8_t> bytes) {
  // stb_image takes the length as an int, so a larger size must be refused before the cast below.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) return base::fail(std::string("BMP file too large"));
  // stb_image detects the format from the content, so this check keeps other kinds of image from
  // being decoded as BMP.
  if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return base::fail(std::string("not a BMP image"));
  const auto length = static_cast<int>(bytes.size());
  int w = 0;
  int h = 0;
  int n = 0;
  // Reads only the header, which lets the size be checked before any pixels are allocated.
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &n)) return base::fail(std::string(stbi_failure_reason()));
  if (auto refused = too_large(static_cast<std::uint64_t>(std::max(w, 0)), static_cast<std::uint64_t>(std::max(h, 0)), 4))
    return base::fail(std::move(*refused));
  // The decoder reads uncompressed rows only, at least one bit a pixel: a
  // header claiming more pixels than the file holds bits is refused before
  // the decoder allocates them.
  if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) > static_cast<std::uint64_t>(bytes.size()) * 8)
    return base::fail(std::string("BMP image is larger than its data"));
  // The final 4 requests RGBA whatever the file holds. n still reports the file's own channel
  // count, so the size below uses 4 instead.
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(stbi_load_from_memory(bytes.data(), length, &w, &h, &n, 4),
                                                   stbi_image_free);
  if (!pixels) return base::fail(std::string(stbi_failure_reason()));
  const std::size_t size = static_cast<std::size_t>(w) * h * 4;
  return from_rgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                   std::vector<std::uint8_t>(pixels.get(), pixels.get() + size));
}

}  // namespace

// Goes by the extension alone and never opens the file. Camera RAW extensions are in none of these
// lists and give no format.
std::optional<ImageFormat> format_for_path(const std::filesystem::path& path) {
  using formats::has_extension_in;
  constexpr std::array<std::string_view, 1> png = {"png"};
  constexpr std::array<std::string_view, 1> webp = {"webp"};
  constexpr std::array<std::string_view, 2> tiff = {"tif", "tiff"};
  constexpr std::array<std::string_view, 1> bmp = {"bmp"};
  constexpr std::array<std::string_view, 1> gif = {"gif"};
  if (has_extension_in(path, formats::JPEG_EXTENSIONS)) return ImageFormat::Jpeg;
  if (has_extension_in(path, png)) return ImageFormat::Png;
  if (has_extension_in(path, webp)) return ImageFormat::Webp;
  if (has_extension_in(path, tiff)) return ImageFormat::Tiff;
  if (has_extension_in(path, bmp)) return ImageFormat::Bmp;
  if (has_extension_in(path, gif)) return ImageFormat::Gif;
  return std::nullopt;
}

// Only JPEG uses `minimum`; the other formats are decoded at full size whatever it asks for.
base::Result<jpeg::Decoded, std::string> decode_image(std::span<const std::uint8_t> bytes, ImageFormat format,
                                                      const jpeg::MinimumSize& minimum) {
  if (format == ImageFormat::Jpeg) return jpeg::decode(bytes, minimum);
  // Starts as a failure, which is what a format value outside the cases below returns.
  base::Result<Image, std::string> image = base::fail(std::string("unsupported image format"));
  switch (format) {
    case ImageFormat::Png: image = decode_png(bytes); break;
    case ImageFormat::Webp: image = decode_webp(bytes); break;
    case ImageFormat::Tiff: image = decode_tiff(bytes); break;
    case ImageFormat::Bmp: image = decode_bmp(bytes); break;
    case ImageFormat::Gif: image = decode_gif(bytes); break;
    case ImageFormat::Jpeg: break;
  }
  if (!image) return base::fail(std::move(image).error());
  // These decoders do not scale, so the size reported beside the pixels is the image's own.
  const Size size = image.value().size();
  return jpeg::Decoded{std::move(image).value(), size};
}

}  // namespace imaging::media
