#pragma once
// What an inspection of a RAW container finds: byte ranges thought to hold
// JPEG streams, the ones that passed the structural check, and EXIF blocks.
#include <cstdint>
#include <vector>

namespace imaging::media::embedded_preview {

/// A byte range of the file that may hold a JPEG stream; not yet checked.
struct JpegLoc {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  friend bool operator==(const JpegLoc&, const JpegLoc&) = default;
};

/// A JPEG stream that passed the structural check, with the frame size of
/// its start-of-frame segment (each side 1..16384).
struct EmbeddedJpeg {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const EmbeddedJpeg&, const EmbeddedJpeg&) = default;
};

enum class ExifBlobForm : std::uint8_t {
  Tiff,       // a bare TIFF structure: byte-order mark, magic 42, IFD chain
  Container,  // the start of an embedded file (in practice a JPEG) holding EXIF its own way
};

/// A block of bytes that holds EXIF.
struct ExifBlob {
  ExifBlobForm form = ExifBlobForm::Tiff;
  std::vector<std::uint8_t> bytes;
};

/// The result of one inspection.
struct ContainerInspection {
  std::vector<EmbeddedJpeg> previews;  // at most 8, best first; empty for a metadata request
  std::vector<ExifBlob> exif_blobs;    // in the order found; empty for a preview request
  std::uint8_t orientation = 1;        // always 1..8; 1 when none is known
};

}  // namespace imaging::media::embedded_preview
