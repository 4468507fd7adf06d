/*
 * Runs an inbox file through its checks in order of cost: open and stamp, look up earlier
 * refusals, judge the name, read, decode. Each refusal ends in a warning and an empty result,
 * which callers must tell apart from an error, returned when the open or read itself fails.
 */
#include "imaging/edit_bridge/inbox_intake.hpp"

#include <string>
#include <string_view>
#include <variant>

#include "base/utf8.hpp"
#include "imaging/edit_bridge/inbox_file.hpp"
#include "logging/log.hpp"

namespace imaging::edit_bridge::inbox_intake {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

constexpr std::string_view k_target = "imaging::edit_bridge";

std::optional<TakenEdit> refuse(const fs::path& path, const std::string& reason,
                                const std::optional<inbox_file::FileStamp>& stamp, InboxFileMemory& memory) {
  LF_WARN(k_target, "inbox file " + base::display_path(path) + " not taken as an edit: " + reason);
  // A path outside the inbox has no stamp, so it can't be remembered and is warned about at each
  // attempt.
  if (stamp) memory.remember_refusal(path, *stamp);
  return std::nullopt;
}

std::optional<TakenEdit> skip_unchanged(const fs::path& path) {
  LF_DEBUG(k_target, "inbox file " + base::display_path(path) + " unchanged since it was refused; skipped");
  return std::nullopt;
}

}  // namespace

base::Result<std::optional<TakenEdit>, ImagingError> take_edit(const fs::path& root, const fs::path& path,
                                                               InboxFileMemory& memory) {
  const auto format = inbox_edit::edit_format_for(path);
  auto opened = inbox_file::open_inbox_file(root, path);
  if (!opened) return base::fail(std::move(opened).error());
  if (auto* refused = std::get_if<inbox_file::Refusal>(&opened.value())) {
    // A refused link or pipe has a stamp too, so it is warned about once and then skipped at debug
    // level until it changes.
    if (refused->stamp && memory.refused_unchanged(path, *refused->stamp)) return skip_unchanged(path);
    return refuse(path, refused->reason, refused->stamp, memory);
  }
  const auto& file = std::get<inbox_file::OpenFile>(opened.value());
  if (memory.refused_unchanged(path, file.stamp)) return skip_unchanged(path);
  // Judged only after the open, because the refusal needs the file's stamp to be remembered.
  if (!format) return refuse(path, "its name is not that of a JPEG, PNG or WebP image", file.stamp, memory);

  auto read = inbox_file::read_all(file, inbox_file::k_max_inbox_bytes);
  if (!read) return base::fail(std::move(read).error());
  memory.count_read();
  // The stamp dates from the open, before the growth, so the next attempt sees another size and
  // looks again.
  if (!read.value())  // it grew past the limit while it was read
    return refuse(path, "it is larger than " + std::to_string(inbox_file::k_max_inbox_bytes) + " bytes", file.stamp,
                  memory);
  auto& bytes = *read.value();
  auto checked = inbox_edit::check_edit_bytes(bytes, *format);
  if (!checked) return refuse(path, "it is not a whole image: " + checked.error(), file.stamp, memory);
  // Drops the refusal of an earlier state, which would otherwise hold a place in the bounded
  // memory.
  memory.forget(path);
  return std::optional<TakenEdit>(TakenEdit{std::move(bytes), std::move(checked).value()});
}

}  // namespace imaging::edit_bridge::inbox_intake
