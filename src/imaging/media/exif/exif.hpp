#pragma once
// The EXIF fields of a photo's primary image, as read from a TIFF structure:
// those of IFD0 and of the EXIF sub-IFD it points to.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/ifd_walker.hpp"

namespace imaging::media::exif {

/// The directory a tag is expected in.
enum class Context : std::uint8_t {
  Tiff,  // IFD0 of the primary image
  Exif,  // the EXIF sub-IFD of the primary image
};

/// TIFF field types.
namespace type = ifd::type;

/// One field with its value bytes, still in the file's byte order.
struct Field {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  ByteOrder order = ByteOrder::Little;
  std::vector<std::uint8_t> bytes;  // count values of the type's size

  /// Value `i` of a BYTE, SHORT or LONG field.
  std::optional<std::uint32_t> unsigned_at(std::size_t i) const;
  /// Value `i` of a RATIONAL or SRATIONAL field, divided in double
  /// precision; absent for a zero denominator.
  std::optional<double> rational_at(std::size_t i) const;
};

/// The primary image's fields.
class Exif {
 public:
  /// The first field with `tag` in the directory `context` names.
  const Field* find(Context context, std::uint16_t tag) const;

  std::vector<Field>& fields(Context context) { return context == Context::Tiff ? ifd0_ : exif_ifd_; }

 private:
  std::vector<Field> ifd0_;
  std::vector<Field> exif_ifd_;
};

/// Why EXIF could not be read; the text goes into log records.
struct ExifError {
  std::string text;
  const std::string& message() const { return text; }
};

/// Orientation of the primary image (tag 274): the first value of a BYTE,
/// SHORT or LONG field when it is 1..8.
std::optional<std::uint8_t> orientation(const Exif& exif);

}  // namespace imaging::media::exif
