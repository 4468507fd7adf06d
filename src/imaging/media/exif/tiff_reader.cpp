/*
 * Reads a TIFF header, then lets ifd::Walker visit IFD0 and the EXIF sub-IFD. For each directory
 * the walker calls read_fields, which stores the readable values in the Exif and answers with the
 * offsets to visit next: the EXIF pointer from IFD0, none from the sub-IFD. Blocks inside other
 * containers are first copied to memory and then take the same path.
 */
#include "imaging/media/exif/tiff_reader.hpp"

#include <array>

#include "imaging/media/byte_reader.hpp"
#include "imaging/media/ifd_walker.hpp"

namespace imaging::media::exif {
namespace {

constexpr std::uint16_t k_tag_exif_ifd = 34665;
constexpr std::uint16_t k_standard_magic = 42;

// An EXIF block embedded in another container is read into memory whole; none
// a camera writes comes near this.
constexpr std::uint64_t k_max_block = 16'777'216;

// An unreadable source gets read_error's wording; other kinds give the RawDecode detail without
// the "truncated data: " prefix.
ExifError walk_error(const ifd::WalkError& error) {
  if (error.kind == ifd::WalkError::Kind::Unreadable) return read_error(error.error);
  const auto* raw = error.error.as<errors::ImagingError::RawDecode>();
  return {raw != nullptr ? raw->detail : error.error.message()};
}

// Keeps every field of `ifd` whose value can be read; from IFD0, returns the
// EXIF sub-IFD to walk into.
std::vector<std::uint32_t> read_fields(ifd::Walker& walker, const ifd::Ifd& ifd, Exif& exif) {
  auto& fields = exif.fields(ifd.first ? Context::Tiff : Context::Exif);
  fields.reserve(ifd.entries.size());
  for (const ifd::Entry& entry : ifd.entries) {
    auto bytes = walker.value(entry);
    // One bad value costs its own field, not the whole photo's EXIF.
    if (!bytes) continue;
    fields.push_back(Field{entry.tag, entry.type, entry.count, walker.order(), std::move(*bytes)});
  }
  if (!ifd.first) return {};
  // Looked up after the loop, since the pointer is an ordinary IFD0 field and adding more fields
  // could move it.
  const Field* pointer = exif.find(Context::Tiff, k_tag_exif_ifd);
  if (!pointer || pointer->count != 1 || (pointer->type != type::k_long && pointer->type != type::k_ifd)) return {};
  const auto offset = ByteReader(pointer->bytes, walker.order()).u32();
  if (!offset) return {};
  return {*offset};
}

}  // namespace

ExifError read_error(const errors::ImagingError& error) {
  if (const auto* raw = error.as<errors::ImagingError::RawDecode>()) return {"truncated data: " + raw->detail};
  if (const auto* io = error.as<errors::ImagingError::FileIo>()) return {io->error.message()};
  return {error.message()};
}

base::Result<Exif, ExifError> parse_tiff(const ByteSource& source) {
  std::array<std::uint8_t, 8> head{};
  if (!source.read_into(0, head, head.size())) return base::fail(ExifError{"invalid TIFF header"});
  const auto header = ifd::parse_header(head);
  if (!header) return base::fail(ExifError{"invalid TIFF byte order"});
  // Whole files had this tested by read_container, but blocks from other containers arrive
  // unchecked.
  if (header->magic != k_standard_magic) return base::fail(ExifError{"invalid TIFF magic"});

  Exif exif;
  ifd::Walker walker(source, header->order);
  // The chain after IFD0 holds thumbnails, whose fields nothing here reads.
  const auto walked = walker.walk(header->first_ifd, /*follow_chains=*/false,
                                  [&](const ifd::Ifd& ifd) { return read_fields(walker, ifd, exif); });
  if (!walked) return base::fail(walk_error(walked.error()));
  return exif;
}

base::Result<Exif, ExifError> parse_tiff_block(const ByteSource& source, std::uint64_t offset, std::uint64_t length) {
  // Offsets in a TIFF structure count from its header, so the copy puts the header at 0; it also
  // keeps them from reaching the container's other bytes.
  auto block = source.read_at(offset, length, k_max_block);
  if (!block) return base::fail(read_error(block.error()));
  return parse_tiff(std::span<const std::uint8_t>(*block));
}

base::Result<Exif, ExifError> parse_tiff(std::span<const std::uint8_t> bytes) { return parse_tiff(SliceSource(bytes)); }

}  // namespace imaging::media::exif
