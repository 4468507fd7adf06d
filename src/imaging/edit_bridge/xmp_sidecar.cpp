/*
 * Merges a rating and a label into the XMP text beside a photo through the Exempi toolkit.
 * Rendering loads the existing packet or an empty one, changes just these two properties and
 * serializes the result in memory; a separate step then swaps the file on disk. A failure while
 * loading, editing or serializing therefore leaves the old sidecar as it was. The toolkit has to
 * be initialized before any packet is created, and its objects sit in owning pointers so that
 * early returns free them.
 */
#include "imaging/edit_bridge/xmp_sidecar.hpp"

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>
#include <exempi/xmperrors.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "base/atomic_file.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/text_file.hpp"

namespace imaging::edit_bridge::xmp_sidecar {
namespace {

namespace fs = std::filesystem;
using errors::XmpError;

// Sidecars are a few kilobytes, with develop settings tens; one far larger
// is not a sidecar and is not handed to the toolkit.
constexpr std::size_t k_max_sidecar_bytes = 16 * 1024 * 1024;

// Handles from the C library must go back through its own free calls, not through delete.
struct XmpFree {
  void operator()(XmpPtr xmp) const { xmp_free(xmp); }
};
struct XmpStringFree {
  void operator()(XmpStringPtr text) const { xmp_string_free(text); }
};
using Packet = std::unique_ptr<std::remove_pointer_t<XmpPtr>, XmpFree>;
using Text = std::unique_ptr<std::remove_pointer_t<XmpStringPtr>, XmpStringFree>;

// The toolkit reports failures as numbers only.
std::string toolkit_error_text() {
  // This is the code of the latest failure, so callers ask for it right after the failed call,
  // before using the toolkit again.
  const int code = xmp_get_error();
  std::string_view what;
  switch (code) {
    case XMPErr_BadXML: what = "bad XML"; break;
    case XMPErr_BadRDF: what = "bad RDF"; break;
    case XMPErr_BadXMP: what = "bad XMP"; break;
    case XMPErr_BadUnicode: what = "bad Unicode"; break;
    case XMPErr_BadParse: what = "bad parse"; break;
    case XMPErr_BadSerialize: what = "cannot serialize"; break;
    case XMPErr_BadSchema: what = "bad schema"; break;
    case XMPErr_BadXPath: what = "bad property path"; break;
    case XMPErr_BadOptions: what = "bad options"; break;
    case XMPErr_BadParam: what = "bad parameter"; break;
    case XMPErr_BadValue: what = "bad value"; break;
    case XMPErr_BadObject: what = "bad object"; break;
    case XMPErr_NoMemory: what = "out of memory"; break;
    case XMPErr_InternalFailure: what = "internal failure"; break;
    default: what = "toolkit failure"; break;
  }
  return std::string(what) + " (XMP error " + std::to_string(code) + ")";
}

// Initialization runs once per process, even with concurrent callers. Its result is kept, so after
// a failed start each later call reports failure without trying again.
bool toolkit_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = xmp_init(); });
  return ready;
}

// Zero is refused: an unrated photo is expressed by an absent rating, which removes the property.
bool valid_rating(std::int32_t rating) { return rating == -1 || (rating >= 1 && rating <= 5); }

base::Result<Packet, XmpError> load(const fs::path& existing) {
  std::error_code error;
  (void)fs::status(existing, error);
  // The error is also set for a missing file, so a first sidecar takes this branch. Once the
  // metadata can be read, a failed read or parse below is an error instead, since starting from an
  // empty packet would drop the settings the file holds.
  if (error) {
    Packet empty(xmp_new_empty());
    if (!empty) return base::fail(XmpError::write_failed(toolkit_error_text()));
    return empty;
  }
  const auto text = read_text_file(existing, k_max_sidecar_bytes);
  if (!text) return base::fail(XmpError::read_failed(os_error_text(text.error())));
  Packet packet(xmp_new_empty());
  if (!packet) return base::fail(XmpError::write_failed(toolkit_error_text()));
  if (!xmp_parse(packet.get(), text.value().data(), text.value().size()))
    return base::fail(XmpError::read_failed(toolkit_error_text()));
  return packet;
}

}  // namespace

fs::path sidecar_path(const fs::path& photo) {
  // IMG_1.CR3 gives IMG_1.xmp, and so does IMG_1.JPG: photos in one folder that differ only in
  // extension share a sidecar.
  auto sidecar = photo;
  sidecar.replace_extension("xmp");
  return sidecar;
}

base::Result<std::string, XmpError> render_xmp_sidecar(const fs::path& existing, const XmpSidecarFields& fields) {
  if (fields.rating && !valid_rating(*fields.rating)) return base::fail(XmpError::invalid_rating(*fields.rating));
  if (!toolkit_ready()) return base::fail(XmpError::write_failed("namespace registration failed: toolkit unavailable"));
  {
    // Receives the prefix the toolkit settled on; nothing below reads it, and it is freed when the
    // block ends.
    const Text registered(xmp_string_new());
    if (!xmp_register_namespace(NS_CAMERA_RAW_SETTINGS, "crs", registered.get()))
      return base::fail(XmpError::write_failed("namespace registration failed: " + toolkit_error_text()));
  }
  auto packet = load(existing);
  if (!packet) return base::fail(std::move(packet).error());
  XmpPtr xmp = packet.value().get();

  // The result of the deletion in the other branch is dropped because a packet without the
  // property is already in the wanted state. The label below follows the same pattern.
  if (fields.rating) {
    if (!xmp_set_property_int32(xmp, NS_XAP, "Rating", *fields.rating, 0))
      return base::fail(XmpError::write_failed("set Rating failed: " + toolkit_error_text()));
  } else {
    (void)xmp_delete_property(xmp, NS_XAP, "Rating");
  }
  if (fields.label) {
    if (!xmp_set_property(xmp, NS_XAP, "Label", fields.label->c_str(), 0))
      return base::fail(XmpError::write_failed("set Label failed: " + toolkit_error_text()));
  } else {
    (void)xmp_delete_property(xmp, NS_XAP, "Label");
  }

  const Text serialized(xmp_string_new());
  if (!xmp_serialize(xmp, serialized.get(), XMP_SERIAL_OMITPACKETWRAPPER | XMP_SERIAL_OMITALLFORMATTING, 0))
    return base::fail(XmpError::write_failed("serialize failed: " + toolkit_error_text()));
  // Copied by pointer and length, because the toolkit's buffer is freed together with `serialized`
  // on return.
  std::string text(xmp_string_cstr(serialized.get()), xmp_string_len(serialized.get()));
  const auto end = text.find_last_not_of(" \t\r\n");
  // For "<x/>" followed by a newline, `end` is 3 and four characters stay. Text of nothing but
  // white space becomes empty.
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

base::Result<void, XmpError> replace_sidecar(const fs::path& target, std::string_view text) {
  // The folder is not created on the way, so a photo path in a missing folder ends as a write
  // error.
  auto written = base::replace_file(target, text, {base::Durability::Unflushed, /*create_folders=*/false});
  if (!written) {
    const auto& error = written.error();
    return base::fail(XmpError::write_failed(error.code ? os_error_text(error.code) : error.message()));
  }
  return {};
}

base::Result<void, XmpError> write_xmp_sidecar(const fs::path& photo, const XmpSidecarFields& fields) {
  const auto sidecar = sidecar_path(photo);
  // The sidecar is both source and target, so its new text must be complete in memory before the
  // file is replaced.
  auto text = render_xmp_sidecar(sidecar, fields);
  if (!text) return base::fail(std::move(text).error());
  return replace_sidecar(sidecar, text.value());
}

}  // namespace imaging::edit_bridge::xmp_sidecar
