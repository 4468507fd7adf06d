/*
 * Writes an uncompressed, single-strip DNG through libtiff: the tags first, then the rows from top
 * to bottom, then the close that completes the file.
 */
#pragma once
// A small camera RAW file that the platform renderer can read.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace media_fixtures {

// A minimal DNG: 16-bit RGGB sensor data, bright in its top-left quarter and
// dark elsewhere, with the given orientation.
inline void write_dng(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint16_t orientation) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  // Returns from this function on failure, which is why the function has to be void.
  ASSERT_NE(tiff, nullptr);
  static const std::uint8_t k_version[4] = {1, 4, 0, 0};
  static const std::uint16_t k_repeat[2] = {2, 2};
  // Codes 0, 1 and 2 are red, green and blue, so the 2×2 tile reads red, green, then green, blue.
  static const std::uint8_t k_pattern[4] = {0, 1, 1, 2};
  static const float k_matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Equal values ask for no white balance gain between the channels.
  static const float k_neutral[3] = {1, 1, 1};
  const std::uint32_t white = 65535;
  TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
  // Size, depth and layout have to be set before the first scanline, since libtiff works out the
  // row length from them: 16 bits × 1 sample × w, matching the uint16_t row below.
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, 32803);  // colour filter array
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
  TIFFSetField(tiff, TIFFTAG_MAKE, "Lumenfold");
  TIFFSetField(tiff, TIFFTAG_MODEL, "Test Body");
  TIFFSetField(tiff, TIFFTAG_DNGVERSION, k_version);
  TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Lumenfold Test Body");
  TIFFSetField(tiff, TIFFTAG_CFAREPEATPATTERNDIM, k_repeat);
  TIFFSetField(tiff, TIFFTAG_CFAPATTERN, 4, k_pattern);
  TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, k_matrix);
  TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, k_neutral);
  TIFFSetField(tiff, TIFFTAG_WHITELEVEL, 1, &white);
  std::vector<std::uint16_t> row(w);
  for (std::uint32_t y = 0; y < h; ++y) {
    // For 400×300 the bright part is x below 200 and y below 150.
    for (std::uint32_t x = 0; x < w; ++x) row[x] = (x < w / 2 && y < h / 2) ? 60000 : 2000;
    TIFFWriteScanline(tiff, row.data(), y, 0);
  }
  TIFFClose(tiff);
}

}  // namespace media_fixtures
