/*
 * Assembles an uncompressed little-endian DNG in memory. The directory entries are collected and
 * sorted first, then written with the positions of their longer values worked out ahead, then come
 * those values and last the strips. Strip offsets and byte counts are known only at the end, so
 * zeros hold their place and are patched. The positions of both tables are returned with the
 * bytes, which lets a test damage one particular strip.
 */
#pragma once
// Camera RAW files whose layout the tests control byte by byte.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "support/camera_fixtures.hpp"

namespace raw_fixtures {

using test_support::camera::Bytes;
using test_support::camera::Writer;

// A DNG laid out header first, sensor data last: cutting the file cuts the
// raw data and leaves the header whole, the way a card loses the end of a
// write. 16-bit RGGB samples in strips of whole rows.
struct Dng {
  Bytes bytes;
  std::vector<std::uint32_t> strip_offsets;
  // A byte position in the file; the value for strip i is at offsets_at + 4 * i. With a single
  // strip it lies inside the directory entry itself.
  std::size_t offsets_at = 0;  // where the StripOffsets values are written
  std::size_t counts_at = 0;
};

using Sample = std::function<std::uint16_t(std::uint32_t x, std::uint32_t y)>;

// Bright in the top-left quarter, dark elsewhere.
inline Sample quarter(std::uint32_t w, std::uint32_t h) {
  return [w, h](std::uint32_t x, std::uint32_t y) -> std::uint16_t { return x < w / 2 && y < h / 2 ? 60000 : 2000; };
}

struct Layout {
  // Must be at least 1, as the height is divided by it. The file can end up with fewer: 5 rows in
  // 4 strips means 2 rows per strip, hence 3 strips.
  std::uint32_t strips = 1;
  std::uint16_t orientation = 1;
};

inline Dng dng(std::uint32_t w, std::uint32_t h, const Sample& sample, Layout layout = {}) {
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    Bytes value;
  };
  // Packs the values low byte first, each in 1, 2 or 4 bytes; another size would write nothing.
  const auto le = [](std::initializer_list<std::uint32_t> values, int size) {
    Writer out;
    for (const auto v : values) {
      if (size == 1) out.u8(static_cast<std::uint8_t>(v));
      if (size == 2) out.u16(static_cast<std::uint16_t>(v));
      if (size == 4) out.u32(v);
    }
    return out.take();
  };
  const auto text = [](std::string_view s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
  };
  const std::uint32_t rows_per_strip = (h + layout.strips - 1) / layout.strips;
  std::vector<std::uint32_t> first_rows;
  for (std::uint32_t y = 0; y < h; y += rows_per_strip) first_rows.push_back(y);
  const auto count = static_cast<std::uint32_t>(first_rows.size());
  // Has its final length from the start, because the positions of all values after it depend on
  // that.
  const Bytes placeholder(4 * count, 0);
  std::vector<Entry> entries = {
      {254, 4, 1, le({0}, 4)},
      {256, 4, 1, le({w}, 4)},
      {257, 4, 1, le({h}, 4)},
      {258, 3, 1, le({16}, 2)},
      {259, 3, 1, le({1}, 2)},
      {262, 3, 1, le({32803}, 2)},
      {271, 2, 10, text("Lumenfold")},
      {272, 2, 10, text("Test Body")},
      {274, 3, 1, le({layout.orientation}, 2)},
      {277, 3, 1, le({1}, 2)},
      {284, 3, 1, le({1}, 2)},
      {33421, 3, 2, le({2, 2}, 2)},
      {33422, 1, 4, le({0, 1, 1, 2}, 1)},
      {50706, 1, 4, le({1, 4, 0, 0}, 1)},
      {50708, 2, 20, text("Lumenfold Test Body")},
      {50717, 4, 1, le({65535}, 4)},
      {50721, 10, 9, le({1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}, 4)},
      {50728, 5, 3, le({1, 1, 1, 1, 1, 1}, 4)},
  };
  entries.push_back({273, 4, count, placeholder});
  entries.push_back({278, 4, 1, le({rows_per_strip}, 4)});
  entries.push_back({279, 4, count, placeholder});
  // TIFF requires the entries in ascending order of their tags.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });

  Writer out;
  out.text("II").u16(42).u32(8);
  // The first byte after the directory: 8 for the header, 2 for the entry count, 12 per entry and
  // 4 for the link to the next directory. With the 21 entries here that is 266.
  std::uint32_t values_at = 8 + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::vector<std::size_t> value_at;  // where each entry's value lands
  out.u16(static_cast<std::uint16_t>(entries.size()));
  for (const auto& e : entries) {
    out.u16(e.tag).u16(e.type).u32(e.count);
    // TIFF keeps a value of up to 4 bytes in the entry itself, padded with zeros; a longer one is
    // replaced by its position.
    if (e.value.size() <= 4) {
      value_at.push_back(out.size());
      out.bytes(e.value).zeros(4 - e.value.size());
    } else {
      value_at.push_back(values_at);
      out.u32(values_at);
      // Rounds odd lengths up to even. This has to agree with align(2) in the loop below, or the
      // positions already written would be wrong.
      values_at += static_cast<std::uint32_t>(e.value.size() + e.value.size() % 2);
    }
  }
  // No further directory follows.
  out.u32(0);
  Dng file;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].tag == 273) file.offsets_at = value_at[i];
    if (entries[i].tag == 279) file.counts_at = value_at[i];
    if (entries[i].value.size() <= 4) continue;
    out.bytes(entries[i].value);
    out.align(2);
  }
  for (std::size_t i = 0; i < first_rows.size(); ++i) {
    // The last strip takes what is left: 128 rows at 43 per strip end with 42.
    const std::uint32_t rows = std::min(rows_per_strip, h - first_rows[i]);
    file.strip_offsets.push_back(static_cast<std::uint32_t>(out.size()));
    Bytes row(std::size_t{w} * 2);
    for (std::uint32_t y = first_rows[i]; y < first_rows[i] + rows; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint16_t v = sample(x, y);
        row[2 * x] = static_cast<std::uint8_t>(v);
        // Low byte first, so 60000 (0xEA60) is stored as 60 EA.
        row[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      out.bytes(row);
    }
    out.patch_u32(file.offsets_at + 4 * i, file.strip_offsets[i]);
    out.patch_u32(file.counts_at + 4 * i, rows * w * 2);
  }
  file.bytes = out.take();
  return file;
}

/// `bytes` cut to its first `size` bytes.
inline Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

}  // namespace raw_fixtures
