/*
 * Builds camera files in memory for tests: JPEG, TIFF-based RAW, RAF, CR3, PNG, WebP and HEIF,
 * with chosen EXIF fields, orientation and preview sizes. A Writer appends numbers in one byte
 * order; TiffLayout uses it to place data blocks and tag tables and hands back their offsets, and
 * the box helpers do the like for nested, length-prefixed boxes. Because a table must know the
 * offsets it stores, data is written before the tables that point to it, or a layout is built
 * twice, first for its size and then with real offsets. Many images are headers without pixel
 * data, enough for parsers that read dimensions but not for decoding.
 */
#include "support/camera_fixtures.hpp"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace test_support::camera {

// --- Writer ------------------------------------------------------------------

Writer& Writer::u8(std::uint8_t v) {
  out_.push_back(v);
  return *this;
}

// The wider writers split the value in halves and hand them down to u8, so the byte order is
// decided the same way at each width: 0x1234 becomes 34 12 in little-endian order and 12 34 in
// big-endian order.
Writer& Writer::u16(std::uint16_t v) {
  if (order_ == Order::Little) return u8(v & 0xFF).u8(v >> 8);
  return u8(v >> 8).u8(v & 0xFF);
}

Writer& Writer::u32(std::uint32_t v) {
  if (order_ == Order::Little) return u16(v & 0xFFFF).u16(v >> 16);
  return u16(v >> 16).u16(v & 0xFFFF);
}

Writer& Writer::u64(std::uint64_t v) {
  if (order_ == Order::Little) return u32(v & 0xFFFFFFFF).u32(v >> 32);
  return u32(v >> 32).u32(v & 0xFFFFFFFF);
}

// Adds neither a terminator nor a length; callers that need one write it themselves.
Writer& Writer::text(std::string_view s) {
  out_.insert(out_.end(), s.begin(), s.end());
  return *this;
}

Writer& Writer::bytes(const Bytes& b) {
  out_.insert(out_.end(), b.begin(), b.end());
  return *this;
}

Writer& Writer::zeros(std::size_t n) {
  out_.insert(out_.end(), n, 0);
  return *this;
}

// Pads with zeros up to a multiple of `to`, counted from the start of the buffer. `to` must not be
// 0, since it is used as a divisor.
void Writer::align(std::size_t to) {
  while (out_.size() % to != 0) out_.push_back(0);
}

// Overwrites bytes that were written earlier, encoding them through a temporary Writer of the same
// order. The two bytes at `at` must already exist, as the buffer does not grow.
void Writer::patch_u16(std::size_t at, std::uint16_t v) {
  Writer w(order_);
  w.u16(v);
  std::memcpy(out_.data() + at, w.data().data(), 2);
}

void Writer::patch_u32(std::size_t at, std::uint32_t v) {
  Writer w(order_);
  w.u32(v);
  std::memcpy(out_.data() + at, w.data().data(), 4);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A path that cannot be opened leaves the stream in a failed state, so this one check covers
  // opening as well as writing.
  if (!out) throw std::runtime_error("cannot write fixture " + path.string());
}

// --- Fields ------------------------------------------------------------------

namespace {

constexpr std::uint16_t k_byte = 1, k_ascii = 2, k_short = 3, k_long = 4, k_rational = 5, k_srational = 10;

// The count is passed separately because it is not always the number of values: a rational holds
// two numbers but counts as 1.
Field numbers(std::uint16_t tag, std::uint16_t type, std::vector<std::uint64_t> values, std::uint32_t count) {
  Field f;
  f.tag = tag;
  f.type = type;
  f.count = count;
  f.numbers = std::move(values);
  return f;
}

Bytes encode_value(const Field& f, Order order) {
  // Raw bytes win over numbers, and a field with neither encodes to nothing.
  if (!f.raw.empty() || f.numbers.empty()) return f.raw;
  Writer w(order);
  for (const std::uint64_t v : f.numbers) {
    switch (f.type) {
      case k_byte: w.u8(static_cast<std::uint8_t>(v)); break;
      case k_short: w.u16(static_cast<std::uint16_t>(v)); break;
      // Longs take this branch, and so do both rational types, whose numerator and denominator are
      // written as two 32-bit values: 28/10 gives eight bytes.
      default: w.u32(static_cast<std::uint32_t>(v)); break;
    }
  }
  return w.take();
}

}  // namespace

// Stores the text exactly as given, with no terminator, so a test can make a string that lacks
// one.
Field ascii_bytes(std::uint16_t tag, std::string_view bytes) {
  return raw_field(tag, k_ascii, static_cast<std::uint32_t>(bytes.size()), Bytes(bytes.begin(), bytes.end()));
}

// The count includes the terminating NUL, so "Canon" is stored with count 6.
Field ascii(std::uint16_t tag, std::string_view text) {
  std::string bytes(text);
  bytes.push_back('\0');
  return ascii_bytes(tag, bytes);
}

Field byte(std::uint16_t tag, std::uint8_t v) { return numbers(tag, k_byte, {v}, 1); }
Field short_(std::uint16_t tag, std::uint16_t v) { return numbers(tag, k_short, {v}, 1); }
Field long_(std::uint16_t tag, std::uint32_t v) { return numbers(tag, k_long, {v}, 1); }

Field longs(std::uint16_t tag, std::vector<std::uint32_t> v) {
  return numbers(tag, k_long, std::vector<std::uint64_t>(v.begin(), v.end()), static_cast<std::uint32_t>(v.size()));
}

Field rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
  return numbers(tag, k_rational, {num, den}, 1);
}

Field srational(std::uint16_t tag, std::int32_t num, std::int32_t den) {
  // The casts keep the two's complement bits, so -1 is stored as 0xFFFFFFFF. A direct conversion
  // to the 64-bit list would be a narrowing error.
  return numbers(tag, k_srational, {static_cast<std::uint32_t>(num), static_cast<std::uint32_t>(den)}, 1);
}

// Type and count are written as claimed and not compared with the bytes, which lets a field
// describe data stored elsewhere, as rw2() does.
Field raw_field(std::uint16_t tag, std::uint16_t type, std::uint32_t count, Bytes raw) {
  Field f;
  f.tag = tag;
  f.type = type;
  f.count = count;
  f.raw = std::move(raw);
  return f;
}

// --- TIFF layout ---------------------------------------------------------------

TiffLayout::TiffLayout(Order order, std::string_view magic) : w_(order) {
  // A given magic replaces both the byte-order mark and the number 42, so it must be four bytes
  // long: set_first_ifd() expects the offset field at byte 4.
  if (magic.empty()) {
    w_.text(order == Order::Little ? "II" : "MM").u16(42);
  } else {
    w_.text(magic);
  }
  // Placeholder for the first table's offset, filled in by set_first_ifd() once that table has
  // been written.
  w_.u32(0);
}

// Returns the offset from the start of the file, the form in which TIFF entries refer to data.
// Blocks start on an even offset.
std::uint32_t TiffLayout::blob(const Bytes& b) {
  w_.align(2);
  const auto at = static_cast<std::uint32_t>(w_.size());
  w_.bytes(b);
  return at;
}

// Writes one tag table and returns its offset. Values longer than four bytes go out first, since
// the entries must hold their offsets. `next` is the offset of the following table, so a chain is
// built from its last table to its first, or linked later with set_next(). Entries keep the order
// given and are not sorted by tag.
std::uint32_t TiffLayout::ifd(const std::vector<Field>& fields, std::uint32_t next) {
  std::vector<Bytes> values;
  std::vector<std::uint32_t> value_offsets;
  for (const Field& f : fields) {
    values.push_back(encode_value(f, w_.order()));
    value_offsets.push_back(values.back().size() > 4 ? blob(values.back()) : 0);
  }
  // The last value may have had an odd length, so the table needs its own alignment.
  w_.align(2);
  const auto at = static_cast<std::uint32_t>(w_.size());
  w_.u16(static_cast<std::uint16_t>(fields.size()));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    w_.u16(fields[i].tag).u16(fields[i].type).u32(fields[i].count);
    if (values[i].size() > 4) {
      w_.u32(value_offsets[i]);
    } else {
      // Short values sit in the entry itself, left-justified and zero-padded: the short 400 in
      // little-endian order is 90 01 00 00.
      w_.bytes(values[i]).zeros(4 - values[i].size());
    }
  }
  w_.u32(next);
  return at;
}

// Writes a count with no entries behind it, so a reader that believes the count takes whatever
// follows, or the end of the file, for entries.
std::uint32_t TiffLayout::ifd_count_only(std::uint16_t count) {
  w_.align(2);
  const auto at = static_cast<std::uint32_t>(w_.size());
  w_.u16(count);
  return at;
}

void TiffLayout::set_first_ifd(std::uint32_t offset) { w_.patch_u32(4, offset); }

// Reads the entry count back in the file's byte order to find the link after the entries. Each
// entry is 12 bytes, so with 3 entries the link is at ifd_offset + 2 + 36. The offset must come
// from ifd(), which reserves those last four bytes.
void TiffLayout::set_next(std::uint32_t ifd_offset, std::uint32_t next) {
  const std::uint8_t* p = w_.data().data() + ifd_offset;
  const std::uint16_t count = w_.order() == Order::Little ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
  w_.patch_u32(ifd_offset + 2 + std::size_t{count} * 12, next);
}

Bytes exif_tiff(const ExifSpec& spec, Order order) {
  TiffLayout t(order);
  std::vector<Field> ifd0 = spec.ifd0;
  // The EXIF table is written first because IFD0 stores its offset. With no EXIF fields the
  // pointer is left out altogether.
  if (!spec.exif.empty()) ifd0.push_back(long_(tag::k_exif_ifd, t.ifd(spec.exif)));
  t.set_first_ifd(t.ifd(ifd0));
  return t.take();
}

ExifSpec typical_exif(std::uint16_t orientation) {
  ExifSpec spec;
  spec.ifd0 = {ascii(tag::k_make, "Canon"), ascii(tag::k_model, "Canon EOS R5")};
  // Orientation 0 leaves the tag out, for files that state none.
  if (orientation != 0) spec.ifd0.push_back(short_(tag::k_orientation, orientation));
  spec.exif = {rational(tag::k_exposure_time, 1, 250),
               rational(tag::k_f_number, 28, 10),
               short_(tag::k_iso, 400),
               ascii(tag::k_date_time_original, "2024:05:01 12:34:56"),
               ascii(tag::k_offset_time_original, "+02:00"),
               ascii(tag::k_body_serial, "QX7730042"),
               ascii(tag::k_lens_model, "RF24-70mm F2.8 L IS USM")};
  return spec;
}

// --- JPEG ------------------------------------------------------------------------

namespace {

Bytes app1_exif(const Bytes& tiff) {
  Writer w(Order::Big);
  // The segment length counts its own two bytes and the six-byte prefix but not the marker, which
  // limits the TIFF data to 65527 bytes. The prefix needs an explicit length because it ends in
  // two NULs.
  w.u8(0xFF).u8(0xE1).u16(static_cast<std::uint16_t>(2 + 6 + tiff.size())).text(std::string_view("Exif\0\0", 6));
  w.bytes(tiff);
  return w.take();
}

}  // namespace

// Encodes a colour gradient with libjpeg, giving a file that really decodes. The standard error
// manager ends the process on a fatal error, so a bad size stops the test run rather than
// returning.
Bytes jpeg(int width, int height, const std::optional<Bytes>& exif_tiff_bytes) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the buffer and updates both variables; their final values are valid only
  // after jpeg_finish_compress().
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 80, TRUE);
  // Must follow jpeg_set_defaults(), which turns the JFIF header on. Without it the EXIF segment
  // comes directly after the start marker.
  cinfo.write_JFIF_header = FALSE;
  jpeg_start_compress(&cinfo, TRUE);
  // libjpeg accepts extra markers only between jpeg_start_compress() and the first scanline.
  if (exif_tiff_bytes) {
    Bytes payload(6 + exif_tiff_bytes->size());
    std::memcpy(payload.data(), "Exif\0\0", 6);
    std::memcpy(payload.data() + 6, exif_tiff_bytes->data(), exif_tiff_bytes->size());
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, payload.data(), static_cast<unsigned>(payload.size()));
  }
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const int y = static_cast<int>(cinfo.next_scanline);
    for (int x = 0; x < width; ++x) {
      // Red runs from 0 at the left edge to 255 at the right, and green does the same downwards.
      // The max() avoids dividing by zero when a side is one pixel.
      row[x * 3] = static_cast<JSAMPLE>(x * 255 / std::max(1, width - 1));
      row[x * 3 + 1] = static_cast<JSAMPLE>(y * 255 / std::max(1, height - 1));
      row[x * 3 + 2] = 128;
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(buffer, buffer + size);
  jpeg_destroy_compress(&cinfo);
  // Destroying the compressor does not release the memory destination's buffer, so it is freed
  // here, after the copy.
  std::free(buffer);
  return out;
}

// Writes the markers up to the scan header and then the end marker, with no compressed data
// between. The frame marker and precision are free, so the same code makes baseline frames (0xC0)
// and lossless ones (0xC3).
Bytes jpeg_header_only(int width, int height, std::uint8_t sof_marker, std::uint8_t precision,
                       const std::optional<Bytes>& exif_tiff_bytes) {
  Writer w(Order::Big);
  w.u8(0xFF).u8(0xD8);
  if (exif_tiff_bytes) w.bytes(app1_exif(*exif_tiff_bytes));
  // A quantisation table segment, so the frame header is not the first marker.
  w.u8(0xFF).u8(0xDB).u16(67).u8(0);
  for (int i = 0; i < 64; ++i) w.u8(1);
  // The length 17 is 8 fixed bytes plus 3 for each of three components. Height comes before width
  // in a frame header.
  w.u8(0xFF).u8(sof_marker).u16(17).u8(precision).u16(static_cast<std::uint16_t>(height));
  w.u16(static_cast<std::uint16_t>(width)).u8(3);
  for (std::uint8_t c = 1; c <= 3; ++c) w.u8(c).u8(0x11).u8(0);
  // The length 12 is 6 fixed bytes plus 2 for each of three components.
  w.u8(0xFF).u8(0xDA).u16(12).u8(3);
  for (std::uint8_t c = 1; c <= 3; ++c) w.u8(c).u8(0);
  w.u8(0).u8(63).u8(0);
  w.u8(0xFF).u8(0xD9);
  return w.take();
}

// Puts the scan header ahead of the frame header, so a parser that stops at the scan has not yet
// seen any dimensions.
Bytes jpeg_scan_before_frame() {
  Writer w(Order::Big);
  w.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xDA).u16(8).zeros(6);
  w.u8(0xFF).u8(0xC0).u16(17).u8(8).u16(100).u16(100).u8(3).zeros(9);
  w.u8(0xFF).u8(0xD9);
  return w.take();
}

// Changes the dimensions in the header but leaves the image data alone. From the FF byte, two
// marker bytes, two length bytes and one precision byte put the height at i + 5 and the width at i
// + 7. If no frame is found the test is marked as failed and the data comes back unchanged.
Bytes jpeg_claiming(Bytes jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
    jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
    jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
    return jpeg;
  }
  ADD_FAILURE() << "no baseline frame header";
  return jpeg;
}

// --- TIFF-family RAW files ----------------------------------------------------

namespace {

constexpr std::uint16_t k_undefined = 7;

Bytes large_preview(const RawSpec& spec, const std::optional<Bytes>& exif = std::nullopt) {
  return spec.real_preview ? jpeg(spec.preview_width, spec.preview_height, exif)
                           : jpeg_header_only(spec.preview_width, spec.preview_height, 0xC0, 8, exif);
}

// A lossless-JPEG stand-in for sensor data: a frame header no preview decoder takes.
Bytes lossless_raw() { return jpeg_header_only(600, 400, 0xC3, 14); }

std::vector<Field> with(std::vector<Field> base, std::initializer_list<Field> more) {
  base.insert(base.end(), more.begin(), more.end());
  return base;
}

// Also writes the EXIF table into the layout when there is one, so it must run before the table
// that uses these fields is written.
std::vector<Field> primary_fields(TiffLayout& t, const RawSpec& spec) {
  std::vector<Field> fields = spec.exif.ifd0;
  fields.push_back(short_(tag::k_orientation, spec.orientation));
  if (!spec.exif.exif.empty()) fields.push_back(long_(tag::k_exif_ifd, t.ifd(spec.exif.exif)));
  return fields;
}

std::vector<Field> jpeg_pair(std::uint32_t offset, std::size_t length) {
  return {long_(tag::k_jpeg_offset, offset), long_(tag::k_jpeg_length, static_cast<std::uint32_t>(length))};
}

std::vector<Field> strip(std::uint16_t compression, std::uint16_t photometric, std::uint32_t offset,
                         std::size_t length) {
  return {short_(tag::k_compression, compression), short_(tag::k_photometric, photometric),
          long_(tag::k_strip_offsets, offset), long_(tag::k_strip_byte_counts, static_cast<std::uint32_t>(length))};
}

}  // namespace

// Places thumbnail, preview and sensor data first, then links them through tables arranged as each
// format does. The cases write the tables that others point to first and IFD0 last.
Bytes tiff_raw(TiffShape shape, const RawSpec& spec) {
  TiffLayout t(shape == TiffShape::Pef ? Order::Big : Order::Little);
  const Bytes thumb = jpeg(spec.thumb_width, spec.thumb_height);
  const Bytes preview = large_preview(spec);
  const Bytes raw = lossless_raw();
  const std::uint32_t thumb_at = t.blob(thumb);
  const std::uint32_t preview_at = t.blob(preview);
  const std::uint32_t raw_at = t.blob(raw);
  std::vector<Field> ifd0 = primary_fields(t, spec);
  std::uint32_t first = 0;
  switch (shape) {
    case TiffShape::Cr2: {
      // The sensor data has the same compression 6 and photometric 2 as the preview in IFD0, so
      // those tags cannot tell them apart; the 0xC3 frame header does. The chain runs IFD0, IFD1,
      // IFD2, IFD3.
      const auto ifd3 = t.ifd(strip(6, 2, raw_at, raw.size()));
      const auto ifd2 = t.ifd(strip(1, 2, raw_at, 64), ifd3);
      const auto ifd1 = t.ifd(with(jpeg_pair(thumb_at, thumb.size()), {short_(tag::k_compression, 6)}), ifd2);
      for (const auto& f : strip(6, 2, preview_at, preview.size())) ifd0.push_back(f);
      first = t.ifd(ifd0, ifd1);
      break;
    }
    case TiffShape::Nef: {
      const auto preview_ifd = t.ifd(with(jpeg_pair(preview_at, preview.size()), {short_(tag::k_compression, 6)}));
      const auto raw_ifd = t.ifd(strip(34713, 32803, raw_at, raw.size()));
      const auto ifd1 = t.ifd(jpeg_pair(thumb_at, thumb.size()));
      // Two offsets take eight bytes, so this list is stored outside the entry, whereas the single
      // one in the Arw case fits inside it.
      ifd0.push_back(longs(tag::k_sub_ifds, {preview_ifd, raw_ifd}));
      first = t.ifd(ifd0, ifd1);
      break;
    }
    case TiffShape::Arw: {
      const auto raw_ifd = t.ifd(strip(32767, 32803, raw_at, raw.size()));
      const auto ifd1 = t.ifd(jpeg_pair(thumb_at, thumb.size()));
      ifd0.push_back(long_(tag::k_sub_ifds, raw_ifd));
      for (const auto& f : jpeg_pair(preview_at, preview.size())) ifd0.push_back(f);
      first = t.ifd(ifd0, ifd1);
      break;
    }
    case TiffShape::Pef: {
      // No table points to the sensor data in this shape, though its bytes are in the file.
      const auto ifd1 = t.ifd(jpeg_pair(thumb_at, thumb.size()));
      for (const auto& f : jpeg_pair(preview_at, preview.size())) ifd0.push_back(f);
      first = t.ifd(ifd0, ifd1);
      break;
    }
    case TiffShape::Dng: {
      // All three sub-tables use compression 7; the photometric value separates sensor data
      // (32803) from the preview and thumbnail (6), which differ only in their size and position.
      const auto raw_ifd = t.ifd(strip(7, 32803, raw_at, raw.size()));
      const auto preview_ifd = t.ifd(strip(7, 6, preview_at, preview.size()));
      const auto thumb_ifd = t.ifd(strip(7, 6, thumb_at, thumb.size()));
      ifd0.push_back(longs(tag::k_sub_ifds, {raw_ifd, preview_ifd, thumb_ifd}));
      for (const auto& f : strip(1, 2, raw_at, 48)) ifd0.push_back(f);
      first = t.ifd(ifd0);
      break;
    }
  }
  t.set_first_ifd(first);
  return t.take();
}

Bytes orf(const RawSpec& spec, std::string_view magic) {
  // The byte order follows the first two characters of the magic, so the offsets agree with what
  // the header announces.
  TiffLayout t(magic.substr(0, 2) == "MM" ? Order::Big : Order::Little, magic);
  const Bytes thumb = jpeg(spec.thumb_width, spec.thumb_height);
  const Bytes preview = large_preview(spec);
  const std::uint32_t thumb_at = t.blob(thumb);
  const std::uint32_t preview_at = t.blob(preview);
  std::vector<Field> ifd0 = primary_fields(t, spec);
  for (const auto& f : jpeg_pair(preview_at, preview.size())) ifd0.push_back(f);
  const auto ifd1 = t.ifd(jpeg_pair(thumb_at, thumb.size()));
  t.set_first_ifd(t.ifd(ifd0, ifd1));
  return t.take();
}

Bytes rw2(const RawSpec& spec, const ExifSpec& jpeg_exif) {
  TiffLayout t(Order::Little, std::string_view("IIU\0", 4));
  ExifSpec inner = jpeg_exif;
  inner.ifd0.push_back(short_(tag::k_orientation, spec.orientation));
  // The preview carries its own EXIF block, with the same orientation as the outer file. The outer
  // table takes only spec.exif.ifd0, so EXIF fields such as exposure can be found only inside the
  // JPEG.
  const Bytes preview = large_preview(spec, exif_tiff(inner));
  const std::uint32_t preview_at = t.blob(preview);
  std::vector<Field> ifd0 = spec.exif.ifd0;
  ifd0.push_back(short_(tag::k_orientation, spec.orientation));
  // The count is the preview's length, but the raw bytes are its four-byte offset. Being four
  // bytes, they land in the entry's value slot, just where a reader looks for the offset of a long
  // value.
  ifd0.push_back(raw_field(tag::k_jpg_from_raw, k_undefined, static_cast<std::uint32_t>(preview.size()),
                           Writer(Order::Little).u32(preview_at).take()));
  t.set_first_ifd(t.ifd(ifd0));
  return t.take();
}

Bytes raf(const RawSpec& spec, std::optional<std::uint32_t> jpeg_length_override) {
  ExifSpec exif = spec.exif;
  exif.ifd0.push_back(short_(tag::k_orientation, spec.orientation));
  const Bytes preview = large_preview(spec, exif_tiff(exif, Order::Big));
  Writer w(Order::Big);
  w.text("FUJIFILMCCD-RAW 0201FF383501");
  w.zeros(84 - w.size());
  constexpr std::uint32_t k_jpeg_at = 148;
  // The override changes only the length stated in the header, not the preview itself, so a test
  // can make the two disagree.
  w.u32(k_jpeg_at).u32(jpeg_length_override.value_or(static_cast<std::uint32_t>(preview.size())));
  w.zeros(k_jpeg_at - w.size());
  w.bytes(preview);
  w.zeros(256);  // sensor data would follow
  return w.take();
}

// --- CR3 ---------------------------------------------------------------------------

const std::uint8_t k_cr3_preview_uuid[16] = {0xea, 0xf4, 0x2b, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                             0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};
const std::uint8_t k_cr3_metadata_uuid[16] = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                              0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// The size field counts its own header, so an empty payload gives 8. The type must be four
// characters, or the payload would not start where readers expect it.
Bytes box(std::string_view type, const Bytes& payload) {
  Writer w(Order::Big);
  w.u32(static_cast<std::uint32_t>(8 + payload.size())).text(type).bytes(payload);
  return w.take();
}

Bytes uuid_box(const std::uint8_t (&user_type)[16], const Bytes& payload) {
  Writer w(Order::Big);
  // 24 is the 8-byte box header plus the 16-byte user type.
  w.u32(static_cast<std::uint32_t>(24 + payload.size())).text("uuid");
  w.bytes(Bytes(user_type, user_type + 16)).bytes(payload);
  return w.take();
}

Bytes cr3_ftyp() { return box("ftyp", Writer(Order::Big).text("crx ").u32(1).text("crx isom").take()); }

Cr3Spec typical_cr3() {
  Cr3Spec spec;
  spec.cmt1.ifd0 = {ascii(tag::k_make, "Canon"), ascii(tag::k_model, "Canon EOS R5")};
  // CMT2 is a TIFF block of its own, so the exposure fields go in its first table instead of
  // behind an EXIF pointer.
  spec.cmt2.ifd0 = typical_exif().exif;
  return spec;
}

namespace {

// The top byte is the version and the lower 24 bits are flags, so 2u << 24 means version 2.
Bytes full_box(std::uint32_t version_flags, const Bytes& body) {
  return concat({Writer(Order::Big).u32(version_flags).take(), body});
}

// Describes a track with one sample in one chunk. The size is stored either as a common size with
// no table, or as 0 followed by a one-entry table. The offset's value does not affect the box
// length, which the two passes in cr3() depend on.
Bytes track(std::uint64_t chunk_offset, std::uint32_t sample_size, bool fixed_size, bool use_co64) {
  const Bytes stsz = box("stsz", fixed_size ? full_box(0, Writer(Order::Big).u32(sample_size).u32(1).take())
                                            : full_box(0, Writer(Order::Big).u32(0).u32(1).u32(sample_size).take()));
  const Bytes offsets = use_co64 ? box("co64", full_box(0, Writer(Order::Big).u32(1).u64(chunk_offset).take()))
                                 : box("stco", full_box(0, Writer(Order::Big).u32(1)
                                                              .u32(static_cast<std::uint32_t>(chunk_offset))
                                                              .take()));
  const Bytes stbl = box("stbl", concat({box("stsd", full_box(0, Writer(Order::Big).u32(0).take())), stsz, offsets}));
  const Bytes minf = box("minf", concat({box("vmhd", full_box(1, Bytes(8, 0))), stbl}));
  const Bytes mdia = box("mdia", concat({box("mdhd", full_box(0, Bytes(20, 0))), minf}));
  return box("trak", concat({box("tkhd", full_box(0, Bytes(80, 0))), mdia}));
}

}  // namespace

Bytes cr3(const Cr3Spec& spec) {
  ExifSpec cmt1_spec = spec.cmt1;
  cmt1_spec.ifd0.push_back(short_(tag::k_orientation, spec.orientation));
  Bytes cmt1 = exif_tiff(cmt1_spec);
  // The zeros follow the TIFF data inside the CMT1 box, making the box larger without changing any
  // offset in it.
  cmt1.insert(cmt1.end(), spec.cmt1_padding, 0);
  const Bytes cmt2 = exif_tiff(spec.cmt2);
  const Bytes metadata = uuid_box(k_cr3_metadata_uuid, concat({box("CMT1", cmt1), box("CMT2", cmt2)}));

  const Bytes prvw_jpeg = jpeg_header_only(spec.preview_width, spec.preview_height);
  // Written by hand instead of with box() so that the size can be overridden; 0 means the true
  // size. That is 8 header bytes, 16 bytes of fields and the JPEG.
  Writer prvw(Order::Big);
  prvw.u32(spec.prvw_size_override != 0 ? spec.prvw_size_override
                                        : static_cast<std::uint32_t>(8 + 16 + prvw_jpeg.size()));
  prvw.text("PRVW").u32(0).u16(1).u16(static_cast<std::uint16_t>(spec.preview_width));
  prvw.u16(static_cast<std::uint16_t>(spec.preview_height)).u16(1).u32(static_cast<std::uint32_t>(prvw_jpeg.size()));
  prvw.bytes(prvw_jpeg);
  const Bytes preview = uuid_box(k_cr3_preview_uuid, concat({Bytes(8, 0), prvw.take()}));

  // Samples: the first track's is a full-size JPEG, the others sensor data.
  std::vector<Bytes> samples;
  for (int i = 0; i < spec.tracks; ++i) {
    // Each later sample has its own length and fill, such as 65 bytes of 0x11 for track 1, so
    // taking the wrong sample or length shows up.
    samples.push_back(i == 0 ? jpeg_header_only(6000, 4000) : Bytes(64 + i, static_cast<std::uint8_t>(0x10 + i)));
  }
  // Track boxes have a fixed size, so one pass with zero offsets gives the
  // layout and a second writes the real offsets.
  const auto build_moov = [&](std::uint64_t mdat_payload) {
    Bytes traks;
    std::uint64_t at = mdat_payload;
    for (int i = 0; i < spec.tracks; ++i) {
      // A payload offset of 0 marks the sizing pass, which gives each track offset 0. Odd tracks
      // use the common-size form, so a file with two or more tracks covers both.
      const Bytes t = track(mdat_payload == 0 ? 0 : at, static_cast<std::uint32_t>(samples[i].size()), i % 2 == 1,
                            spec.use_co64);
      traks.insert(traks.end(), t.begin(), t.end());
      at += samples[i].size();
    }
    return box("moov", concat({box("mvhd", full_box(0, Bytes(96, 0))), metadata, traks}));
  };
  const Bytes ftyp = cr3_ftyp();
  // The sum follows the order of the final concat: ftyp, moov, preview, then the 8-byte mdat
  // header. Moving or adding a box there means changing this too.
  const std::uint64_t mdat_payload = ftyp.size() + build_moov(0).size() + preview.size() + 8;
  Bytes mdat_body;
  for (const auto& s : samples) mdat_body.insert(mdat_body.end(), s.begin(), s.end());
  return concat({ftyp, build_moov(mdat_payload), preview, box("mdat", mdat_body)});
}

// --- PNG, WebP, HEIF -----------------------------------------------------------------

namespace {

// Computes the CRC that PNG requires, bit by bit, with all ones as the start value and a final
// inversion.
std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

void png_chunk(Writer& w, std::string_view type, const Bytes& data) {
  w.u32(static_cast<std::uint32_t>(data.size()));
  // Taken after the length is written, because the CRC covers the type and the data but not the
  // length.
  const std::size_t start = w.size();
  w.text(type).bytes(data);
  w.u32(crc32(w.data().data() + start, w.size() - start));
}

}  // namespace

Bytes png_with_exif(const Bytes& tiff) {
  Writer w(Order::Big);
  w.text(std::string_view("\x89PNG\r\n\x1a\n", 8));
  // Declares a 1x1 RGB image with 8 bits per channel. There is no image data chunk, so the file
  // serves metadata readers only.
  png_chunk(w, "IHDR", Writer(Order::Big).u32(1).u32(1).u8(8).u8(2).u8(0).u8(0).u8(0).take());
  png_chunk(w, "eXIf", tiff);
  png_chunk(w, "IEND", {});
  return w.take();
}

Bytes webp_with_exif(const Bytes& tiff, bool with_exif_prefix) {
  Writer chunks(Order::Little);
  // The 10 bytes are one of flags, where 0x08 announces EXIF, three reserved, and six for a canvas
  // stored as size minus one, so zeros mean 1x1.
  chunks.text("VP8X").u32(10).u8(0x08).zeros(3).zeros(6);
  const Bytes exif = with_exif_prefix ? concat({Bytes{'E', 'x', 'i', 'f', 0, 0}, tiff}) : tiff;
  chunks.text("EXIF").u32(static_cast<std::uint32_t>(exif.size())).bytes(exif);
  // Chunks are padded to an even length. The pad byte is not in the chunk's own size but does
  // count towards the RIFF size below.
  if (exif.size() % 2 == 1) chunks.u8(0);
  Writer w(Order::Little);
  w.text("RIFF").u32(static_cast<std::uint32_t>(4 + chunks.size())).text("WEBP").bytes(chunks.data());
  return w.take();
}

Bytes heif_with_exif(const Bytes& tiff) {
  const Bytes ftyp = box("ftyp", Writer(Order::Big).text("heic").u32(0).text("mif1heic").take());
  // An EXIF item begins with a four-byte offset to the TIFF header; 0 means it follows at once.
  const Bytes item = concat({Writer(Order::Big).u32(0).take(), tiff});
  const auto build_meta = [&](std::uint32_t item_offset) {
    const Bytes hdlr = box("hdlr", full_box(0, Writer(Order::Big).u32(0).text("pict").zeros(13).take()));
    const Bytes infe = box("infe", full_box(2u << 24, Writer(Order::Big).u16(1).u16(0).text("Exif").u8(0).take()));
    const Bytes iinf = box("iinf", full_box(0, concat({Writer(Order::Big).u16(1).take(), infe})));
    Writer iloc(Order::Big);
    iloc.u8(0x44).u8(0x00).u16(1);                     // 4-byte offsets and lengths, no base offset; one item
    // Item 1, the id given in infe, has a single extent with an absolute file offset and a length
    // that includes the four-byte prefix.
    iloc.u16(1).u16(0).u16(1).u32(item_offset).u32(static_cast<std::uint32_t>(item.size()));
    return box("meta", full_box(0, concat({hdlr, iinf, box("iloc", full_box(0, iloc.take()))})));
  };
  // The offset field has a fixed width, so the meta box built with 0 is as long as the final one;
  // the 8 is the mdat header.
  const std::uint32_t item_at = static_cast<std::uint32_t>(ftyp.size() + build_meta(0).size() + 8);
  return concat({ftyp, build_meta(item_at), box("mdat", item)});
}

}  // namespace test_support::camera
