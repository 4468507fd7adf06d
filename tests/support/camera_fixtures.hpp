#pragma once
// Small synthetic camera files: TIFF-family RAW shapes (CR2, NEF, ARW, PEF,
// DNG, ORF, RW2), RAF, CR3, JPEGs with EXIF in odd encodings, and the damaged
// forms a hostile card could hold. Every builder returns the file's bytes;
// offsets inside are laid out by the builders, so tests name sizes and tags,
// not positions.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support::camera {

using Bytes = std::vector<std::uint8_t>;

enum class Order : std::uint8_t { Little, Big };

/// Appends integers in one byte order and patches them later.
class Writer {
 public:
  explicit Writer(Order order = Order::Little) : order_(order) {}
  Writer& u8(std::uint8_t v);
  Writer& u16(std::uint16_t v);
  Writer& u32(std::uint32_t v);
  Writer& u64(std::uint64_t v);
  Writer& text(std::string_view s);  // the bytes, no terminator
  Writer& bytes(const Bytes& b);
  Writer& zeros(std::size_t n);
  void align(std::size_t to);
  void patch_u16(std::size_t at, std::uint16_t v);
  void patch_u32(std::size_t at, std::uint32_t v);
  std::size_t size() const { return out_.size(); }
  Order order() const { return order_; }
  const Bytes& data() const { return out_; }
  Bytes take() { return std::move(out_); }

 private:
  Order order_;
  Bytes out_;
};

// --- EXIF values -----------------------------------------------------------

namespace tag {
inline constexpr std::uint16_t k_jpg_from_raw = 46;
inline constexpr std::uint16_t k_compression = 259;
inline constexpr std::uint16_t k_photometric = 262;
inline constexpr std::uint16_t k_make = 271;
inline constexpr std::uint16_t k_model = 272;
inline constexpr std::uint16_t k_strip_offsets = 273;
inline constexpr std::uint16_t k_orientation = 274;
inline constexpr std::uint16_t k_strip_byte_counts = 279;
inline constexpr std::uint16_t k_sub_ifds = 330;
inline constexpr std::uint16_t k_jpeg_offset = 513;
inline constexpr std::uint16_t k_jpeg_length = 514;
inline constexpr std::uint16_t k_exposure_time = 33434;
inline constexpr std::uint16_t k_f_number = 33437;
inline constexpr std::uint16_t k_exif_ifd = 34665;
inline constexpr std::uint16_t k_iso = 34855;
inline constexpr std::uint16_t k_date_time_original = 36867;
inline constexpr std::uint16_t k_offset_time_original = 36881;
inline constexpr std::uint16_t k_image_unique_id = 42016;
inline constexpr std::uint16_t k_body_serial = 42033;
inline constexpr std::uint16_t k_lens_model = 42036;
}  // namespace tag

/// One TIFF field. Numbers are written in the file's byte order; `raw` is
/// written as is (ASCII and UNDEFINED values, or anything odd).
struct Field {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::vector<std::uint64_t> numbers;  // BYTE/SHORT/LONG values, or numerator, denominator pairs
  Bytes raw;
};

/// ASCII with exactly the bytes given (put the NULs in yourself).
Field ascii_bytes(std::uint16_t tag, std::string_view bytes);
/// ASCII text with one terminating NUL, as cameras write it.
Field ascii(std::uint16_t tag, std::string_view text);
Field byte(std::uint16_t tag, std::uint8_t v);
Field short_(std::uint16_t tag, std::uint16_t v);
Field long_(std::uint16_t tag, std::uint32_t v);
Field longs(std::uint16_t tag, std::vector<std::uint32_t> v);
Field rational(std::uint16_t tag, std::uint32_t num, std::uint32_t den);
Field srational(std::uint16_t tag, std::int32_t num, std::int32_t den);
/// Any type and count with a raw value field or value bytes.
Field raw_field(std::uint16_t tag, std::uint16_t type, std::uint32_t count, Bytes raw);

/// The fields of the primary image: IFD0, and the EXIF sub-IFD when not empty.
struct ExifSpec {
  std::vector<Field> ifd0;
  std::vector<Field> exif;
};

/// A bare TIFF structure (magic 42) holding `spec`.
Bytes exif_tiff(const ExifSpec& spec, Order order = Order::Little);

/// A typical camera's fields: make, model, serial, lens, time, exposure; an
/// orientation field in IFD0 when `orientation` is not 0.
ExifSpec typical_exif(std::uint16_t orientation = 0);

// --- JPEG ------------------------------------------------------------------

/// A real baseline JPEG of `width` x `height` (a gradient), with an APP1 EXIF
/// segment holding `exif` when given.
Bytes jpeg(int width, int height, const std::optional<Bytes>& exif_tiff_bytes = std::nullopt);

/// Marker segments only: start of image, APP1 EXIF when given, a frame header
/// of `sof_marker` (0xC0 baseline) with `precision`, a start of scan and an end
/// of image. No pixel data: it passes a structural check but does not decode.
Bytes jpeg_header_only(int width, int height, std::uint8_t sof_marker = 0xC0, std::uint8_t precision = 8,
                       const std::optional<Bytes>& exif_tiff_bytes = std::nullopt);

/// A start of scan before any frame header.
Bytes jpeg_scan_before_frame();

/// `jpeg` with its first baseline frame header claiming `width` x `height`;
/// the rest of the file, its pixel data included, stays as it was.
Bytes jpeg_claiming(Bytes jpeg, std::uint16_t width, std::uint16_t height);

// --- TIFF layout -----------------------------------------------------------

/// Lays out a TIFF-structured file: blobs and IFDs are appended in the order
/// added, so an IFD that points at another is added after it.
class TiffLayout {
 public:
  explicit TiffLayout(Order order = Order::Little, std::string_view magic = {});
  /// Appends bytes (word-aligned) and returns their offset.
  std::uint32_t blob(const Bytes& b);
  /// Appends an IFD and returns its offset. Values of more than 4 bytes are
  /// placed just before it.
  std::uint32_t ifd(const std::vector<Field>& fields, std::uint32_t next = 0);
  /// An IFD whose entry count is `count` with no entries behind it.
  std::uint32_t ifd_count_only(std::uint16_t count);
  void set_first_ifd(std::uint32_t offset);
  /// Rewrites the next-IFD offset of the IFD at `ifd_offset`.
  void set_next(std::uint32_t ifd_offset, std::uint32_t next);
  Order order() const { return w_.order(); }
  Bytes take() { return w_.take(); }

 private:
  Writer w_;
};

// --- Camera files ----------------------------------------------------------

/// The TIFF-family shapes; each embeds previews the way its maker does.
enum class TiffShape : std::uint8_t {
  Cr2,  // IFD0 strip JPEG (medium), IFD1 thumbnail, IFD3 lossless raw (SOF3)
  Nef,  // IFD0 SubIFDs: full-size preview JPEG, CFA raw; IFD1 thumbnail
  Arw,  // IFD0 JPEG (513/514) preview, IFD1 thumbnail, SubIFD raw
  Pef,  // IFD0 JPEG preview, IFD1 thumbnail, big-endian
  Dng,  // IFD0 tiny RGB; SubIFDs: raw (CFA, compression 7), preview (YCbCr, compression 7)
};

struct RawSpec {
  std::uint16_t orientation = 1;
  ExifSpec exif = typical_exif();
  int preview_width = 1620, preview_height = 1080;  // the large preview (header-only JPEG)
  int thumb_width = 160, thumb_height = 120;        // the small one (real JPEG)
  bool real_preview = false;  // make the large preview a real, decodable JPEG
};

Bytes tiff_raw(TiffShape shape, const RawSpec& spec = {});

/// An ORF ("IIRO"): IFD0 with EXIF fields and a 513/514 preview.
Bytes orf(const RawSpec& spec = {}, std::string_view magic = "IIRO");

/// An RW2 (magic 85): IFD0 with the sensor fields and tag 46 holding a JPEG
/// whose own EXIF carries `jpeg_exif`.
Bytes rw2(const RawSpec& spec = {}, const ExifSpec& jpeg_exif = typical_exif());

/// A RAF: the 92-byte header, then one JPEG whose EXIF carries `exif` with
/// `spec.orientation`. `jpeg_length_override` replaces the header's length.
Bytes raf(const RawSpec& spec = {}, std::optional<std::uint32_t> jpeg_length_override = std::nullopt);

struct Cr3Spec {
  std::uint16_t orientation = 1;
  ExifSpec cmt1 = {};  // IFD0 fields (make, model, orientation)
  ExifSpec cmt2 = {};  // EXIF fields, stored in their block's IFD0
  int preview_width = 1620, preview_height = 1080;  // PRVW (header-only JPEG)
  int tracks = 2;               // track 1: full-size JPEG sample; others: raw samples
  std::size_t cmt1_padding = 0;  // extra bytes appended to CMT1's payload
  bool use_co64 = false;
  std::uint32_t prvw_size_override = 0;  // non-zero: the PRVW box's size field
};

Cr3Spec typical_cr3();
Bytes cr3(const Cr3Spec& spec = typical_cr3());

/// An ISO-BMFF box.
Bytes box(std::string_view type, const Bytes& payload);
Bytes uuid_box(const std::uint8_t (&user_type)[16], const Bytes& payload);
extern const std::uint8_t k_cr3_preview_uuid[16];
extern const std::uint8_t k_cr3_metadata_uuid[16];
/// The CR3 file type box.
Bytes cr3_ftyp();

// --- Other containers with EXIF ---------------------------------------------

Bytes png_with_exif(const Bytes& tiff);
Bytes webp_with_exif(const Bytes& tiff, bool with_exif_prefix);
Bytes heif_with_exif(const Bytes& tiff);

// --- Files ------------------------------------------------------------------

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes concat(std::initializer_list<Bytes> parts);

}  // namespace test_support::camera
