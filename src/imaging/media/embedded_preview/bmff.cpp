/*
 * Lists boxes level by level and follows two kinds at the top: the preview uuid box, searched for
 * a JPEG start, and moov, whose metadata uuid box gives EXIF blocks and orientation and whose
 * tracks give at most one candidate each. scan owns the box budget and passes it by reference down
 * the moov branch, so the limit covers the whole walk. Below the top level a failure is an early
 * return, which leaves what is already in the Cr3Scan in place.
 */
#include "imaging/media/embedded_preview/bmff.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/embedded_preview/tiff.hpp"

namespace imaging::media::embedded_preview::bmff {
namespace {

constexpr std::array<std::uint8_t, 16> k_preview_uuid = {0xea, 0xf4, 0x2b, 0x5e, 0x1c, 0x98, 0x4b, 0x88,
                                                         0xb9, 0xfb, 0xb7, 0xdc, 0x40, 0x6e, 0x4d, 0x16};
constexpr std::array<std::uint8_t, 16> k_metadata_uuid = {0x85, 0xc0, 0xb6, 0x87, 0x82, 0x0f, 0x11, 0xe0,
                                                          0x81, 0x11, 0xf4, 0xce, 0x46, 0x2b, 0x6a, 0x48};

// PRVW has to lie within the first 96 payload bytes, and the JPEG start within the first 96 bytes
// after it.
constexpr std::uint64_t k_prefix_cap = 96;
constexpr std::uint64_t k_cmt_cap = 1'048'576;
constexpr std::size_t k_max_tracks = 8;

base::Failure<errors::ImagingError> raw_decode(std::string detail) {
  return base::fail(errors::ImagingError{errors::ImagingError::RawDecode{std::move(detail)}});
}

bool is(const BoxHdr& box, std::string_view type) {
  return std::string_view(box.box_type.data(), box.box_type.size()) == type;
}

// The pointer refers into the given vector, so it is valid only while that vector lives unchanged.
// Of several boxes of one type the first wins; none gives null.
const BoxHdr* first_child(const std::vector<BoxHdr>& boxes, std::string_view type) {
  const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const BoxHdr& b) { return is(b, type); });
  return it == boxes.end() ? nullptr : &*it;
}

// Turns a failed list into nothing, so that callers drop this branch; boxes counted before the
// failure stay charged to the shared budget.
std::optional<std::vector<BoxHdr>> children(const ByteSource& source, const BoxHdr& box, std::uint32_t& budget) {
  auto listed = list_boxes(source, box.payload_start, box.end, budget, /*lenient=*/false);
  if (!listed) return std::nullopt;
  return std::move(listed).value();
}

// First `want` (at most) bytes of a box's payload, when at least `need` are there.
std::optional<std::vector<std::uint8_t>> payload_head(const ByteSource& source, const BoxHdr& box, std::uint64_t want,
                                                      std::uint64_t need) {
  const std::uint64_t length = std::min(box.end - box.payload_start, want);
  if (length < need) return std::nullopt;
  auto bytes = source.read_at(box.payload_start, length, want);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

void scan_preview_box(const ByteSource& source, const BoxHdr& box, Cr3Scan& out) {
  const auto head = payload_head(source, box, k_prefix_cap, 0);
  if (!head) return;
  constexpr std::string_view k_prvw = "PRVW";
  const std::string_view text(reinterpret_cast<const char*>(head->data()), head->size());
  const std::size_t at = text.find(k_prvw);
  // The four bytes before the type are the PRVW box's size.
  if (at == std::string_view::npos || at < 4) return;
  // With a payload at 1000 and PRVW found at 12, the inner box starts at 1008 and its data at
  // 1016; a size of 5000 puts its end at 6008.
  const std::uint64_t prvw_start = box.payload_start + at - 4;
  ByteReader size_field(*head, ByteOrder::Big);
  size_field.seek(at - 4);
  const std::uint64_t size = size_field.u32().value_or(0);
  std::uint64_t prvw_end = box.end;
  // A size below 8, a sum that overflows or an end past the outer box is ignored, and the outer
  // box's end bounds the JPEG instead.
  if (const auto end = checked_add(prvw_start, size); size >= 8 && end && *end <= box.end) prvw_end = *end;

  const std::uint64_t after_type = box.payload_start + at + k_prvw.size();
  if (after_type >= prvw_end) return;
  const std::uint64_t length = std::min(prvw_end - after_type, k_prefix_cap);
  const auto bytes = source.read_at(after_type, length, k_prefix_cap);
  if (!bytes) return;
  for (std::size_t i = 0; i + 3 <= bytes->size(); ++i) {
    if ((*bytes)[i] == 0xFF && (*bytes)[i + 1] == 0xD8 && (*bytes)[i + 2] == 0xFF) {
      // The length runs to the end of the box, not to the JPEG's own end marker. In the example
      // above, a start found 12 bytes in gives offset 1028 and length 4980.
      out.candidates.push_back({after_type + i, prvw_end - (after_type + i)});
      return;
    }
  }
}

std::optional<std::vector<std::uint8_t>> cmt_payload(const ByteSource& source, const std::vector<BoxHdr>& boxes,
                                                     std::string_view type) {
  const BoxHdr* cmt = first_child(boxes, type);
  if (!cmt) return std::nullopt;
  auto bytes = source.read_at(cmt->payload_start, cmt->end - cmt->payload_start, k_cmt_cap);
  if (!bytes) return std::nullopt;
  return std::move(bytes).value();
}

void scan_metadata_box(const ByteSource& source, const BoxHdr& box, std::uint32_t& budget, Cr3Scan& out) {
  const auto boxes = children(source, box, budget);
  if (!boxes) return;
  if (auto cmt1 = cmt_payload(source, *boxes, "CMT1")) {
    const SliceSource slice(*cmt1);
    // Only the orientation is kept, since the scan's offsets count from the block's start and not
    // the file's. If the scan fails, the orientation stays as it was and the block is still
    // returned.
    if (const auto walked = tiff::scan(slice)) out.orientation = walked->orientation;
    out.exif_blobs.push_back({ExifBlobForm::Tiff, std::move(*cmt1)});
  }
  if (auto cmt2 = cmt_payload(source, *boxes, "CMT2")) out.exif_blobs.push_back({ExifBlobForm::Tiff, std::move(*cmt2)});
}

// The first sample of a track, which in a CR3 may be a full-size JPEG.
void scan_track(const ByteSource& source, const BoxHdr& trak, std::uint32_t& budget, Cr3Scan& out) {
  const BoxHdr* level = &trak;
  // Declared outside the loop because level points into it. The next list is read from *level
  // before the assignment replaces the vector, and level is then set again.
  std::optional<std::vector<BoxHdr>> boxes;
  for (const std::string_view type : {"mdia", "minf", "stbl"}) {
    boxes = children(source, *level, budget);
    if (!boxes) return;
    level = first_child(*boxes, type);
    if (!level) return;
  }
  const auto stbl = children(source, *level, budget);
  if (!stbl) return;

  const BoxHdr* stsz = first_child(*stbl, "stsz");
  if (!stsz) return;
  // Version and flags, the size every sample shares (0 when they differ),
  // the sample count, then the first sample's own size.
  const auto sizes = payload_head(source, *stsz, 16, 8);
  if (!sizes) return;
  ByteReader in(*sizes, ByteOrder::Big);
  in.skip(4);
  std::uint64_t sample_size = in.u32().value_or(0);
  if (sample_size == 0) {
    const auto first = in.skip(4) ? in.u32() : std::nullopt;
    if (!first) return;
    sample_size = *first;
  }

  // Version and flags, the entry count, then the first chunk's offset.
  std::optional<std::uint64_t> chunk_offset;
  if (const BoxHdr* stco = first_child(*stbl, "stco")) {
    // A table too short to hold one offset ends the track without a candidate.
    const auto offsets = payload_head(source, *stco, 12, 12);
    if (!offsets) return;
    ByteReader in(*offsets, ByteOrder::Big);
    if (in.skip(8)) chunk_offset = in.u32();
  } else if (const BoxHdr* co64 = first_child(*stbl, "co64")) {
    const auto offsets = payload_head(source, *co64, 16, 16);
    if (!offsets) return;
    ByteReader in(*offsets, ByteOrder::Big);
    if (in.skip(8)) chunk_offset = in.u64();
  }
  if (!chunk_offset) return;
  out.candidates.push_back({*chunk_offset, sample_size});
}

void scan_movie(const ByteSource& source, const BoxHdr& moov, std::uint32_t& budget, Cr3Scan& out) {
  const auto boxes = children(source, moov, budget);
  if (!boxes) return;
  std::size_t tracks = 0;
  for (const BoxHdr& child : *boxes) {
    if (child.is_uuid && child.user_type == k_metadata_uuid) {
      scan_metadata_box(source, child, budget, out);
    } else if (is(child, "trak") && tracks < k_max_tracks) {
      // Counted before the scan, so a track that yields nothing still uses one of the 8.
      ++tracks;
      scan_track(source, child, budget, out);
    }
  }
}

}  // namespace

base::Result<std::vector<BoxHdr>, errors::ImagingError> list_boxes(const ByteSource& source, std::uint64_t start,
                                                                   std::uint64_t end, std::uint32_t& budget,
                                                                   bool lenient) {
  std::vector<BoxHdr> boxes;
  std::uint64_t pos = start;
  // Testing pos first keeps the subtraction from wrapping when start lies past end. Fewer than 8
  // left-over bytes cannot hold a header and are ignored.
  while (pos <= end && end - pos >= 8) {
    if (budget == 0) return raw_decode("too many ISO-BMFF boxes");
    --budget;
    std::array<std::uint8_t, 8> header{};
    if (auto ok = source.read_into(pos, header, 8); !ok) return base::fail(std::move(ok).error());
    BoxHdr box;
    std::copy_n(header.begin() + 4, 4, box.box_type.begin());
    std::uint64_t size = ByteReader(header, ByteOrder::Big).u32().value_or(0);
    std::uint64_t header_len = 8;
    // Size 1 means a 64-bit size follows the type, making the header 16 bytes; size 0 means the
    // box runs to the end of the range.
    if (size == 1) {
      std::array<std::uint8_t, 8> large{};
      if (auto ok = source.read_into(pos + 8, large, 8); !ok) return base::fail(std::move(ok).error());
      size = ByteReader(large, ByteOrder::Big).u64().value_or(0);
      header_len = 16;
    } else if (size == 0) {
      size = end - pos;
    }
    // This also guarantees progress: a 64-bit size of 0 would otherwise leave pos where it is
    // until the budget ran out.
    if (size < header_len) return raw_decode("box size " + std::to_string(size) + " smaller than its header");
    const auto box_end = checked_add(pos, size);
    if (!box_end || *box_end > end) {
      if (lenient) break;
      return raw_decode("box extends past its parent");
    }
    box.end = *box_end;
    box.payload_start = pos + header_len;
    box.is_uuid = is(box, "uuid");
    if (box.is_uuid) {
      if (!source.read_into(box.payload_start, box.user_type, 16)) return raw_decode("truncated uuid box");
      if (size < header_len + 16) return raw_decode("uuid box smaller than its header");
      // Moves the payload past the user type: a uuid box at 100 with an 8-byte header has its
      // payload at 124.
      box.payload_start += 16;
    }
    boxes.push_back(box);
    pos = box.end;
  }
  return boxes;
}

base::Result<Cr3Scan, errors::ImagingError> scan(const ByteSource& source) {
  std::uint32_t budget = k_box_budget;
  // Lenient at the top only, so a file cut short in its last box still gives the boxes before it.
  auto top = list_boxes(source, 0, source.len(), budget, /*lenient=*/true);
  if (!top) return base::fail(std::move(top).error());
  Cr3Scan out;
  for (const BoxHdr& box : *top) {
    if (box.is_uuid && box.user_type == k_preview_uuid) {
      scan_preview_box(source, box, out);
    } else if (is(box, "moov")) {
      scan_movie(source, box, budget, out);
    }
  }
  return out;
}

}  // namespace imaging::media::embedded_preview::bmff
