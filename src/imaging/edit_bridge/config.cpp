/*
 * Writes the configuration file that the editor plug-in reads, and supplies the default exchange
 * folders. A sync checks both roots, takes the write lock, carries over optional values from the
 * old file, builds a new document in memory and renames it into place. The async commands are thin
 * wrappers that move this file work to a blocking runner. The argument reader at the end turns the
 * JSON list of engagements into the typed list a sync takes.
 */
#include "imaging/edit_bridge/config.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <nlohmann/json.hpp>

#include "base/io_error.hpp"
#include "base/lock_recover.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/configured_roots.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/edit_bridge/text_file.hpp"
#include "logging/log.hpp"

namespace imaging::edit_bridge::config {
namespace {

namespace fs = std::filesystem;
namespace roots = commands::configured_roots;
using errors::CommandError;
using errors::ImagingError;

constexpr std::string_view k_target = "imaging::edit_bridge";
// The file holds a few thousand engagements at most; an old file far larger
// is not ours and is read as no old document.
constexpr std::size_t k_max_old_config_bytes = 16 * 1024 * 1024;

// Serialises writers of this process; the plug-in reads the file at any time
// and sees the old or the new bytes thanks to the rename.
std::mutex edit_bridge_config_write_lock;

CommandError io_failure(base::IoError error) { return errors::to_command_error(ImagingError(std::move(error))); }

// Callers must go on with the returned path, not the text they passed in. A refusal keeps the
// resolver's message under the code PathNotAllowed.
base::Result<fs::path, CommandError> checked_root(const fs::path& data_dir, roots::ConfiguredRootKind kind,
                                                  std::string_view text) {
  auto resolved = roots::resolve_root_at(data_dir, kind, text);
  if (!resolved) return base::fail(CommandError(errors::CommandErrorCode::PathNotAllowed, resolved.error()));
  return std::move(resolved).value();
}

// A file that cannot be read or parsed becomes JSON null, which old_string treats as holding
// nothing. A damaged old file therefore does not stop a sync; it just has no values to carry over.
nlohmann::json old_document(const fs::path& file) {
  const auto text = read_text_file(file, k_max_old_config_bytes);
  if (!text) return nlohmann::json();
  auto parsed = nlohmann::json::parse(text.value(), nullptr, /*allow_exceptions=*/false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

// Looks up a string one or two levels deep; a missing key or a value of another type gives
// nullopt. With outer "telemetry" and inner "endpoint", {"telemetry": {"endpoint": "e"}} yields
// "e", while {"telemetry": "e"} yields nothing.
std::optional<std::string> old_string(const nlohmann::json& document, std::string_view outer,
                                      std::string_view inner = {}) {
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find(outer);
  if (found == document.end()) return std::nullopt;
  const nlohmann::json* value = &*found;
  if (!inner.empty()) {
    if (!value->is_object()) return std::nullopt;
    const auto nested = value->find(inner);
    if (nested == value->end()) return std::nullopt;
    value = &*nested;
  }
  if (!value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// write may accept fewer bytes than asked: if it takes 6 of 10, the loop goes round again with the
// last 4. A call interrupted by a signal is repeated with the same bytes.
base::Result<void, base::IoError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::fail(base::IoError::from_errno(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Unflushed: a crash may lose the newest sync, which the interface repeats,
// but never leaves half a file under the real name.
base::Result<void, base::IoError> write_through_temp(const fs::path& data_dir, std::string_view bytes) {
  // The temporary file sits in the same folder as the real one because rename cannot move a file
  // across file systems.
  const auto temp = data_dir / k_config_temp_file;
  {
    // O_TRUNC drops whatever an earlier failed write left under this name. The inner block closes
    // the descriptor before the rename.
    const base::UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return base::fail(base::IoError::from_errno(errno));
    if (auto written = write_all(fd.get(), bytes); !written) return written;
  }
  if (::rename(temp.c_str(), (data_dir / k_config_file).c_str()) != 0)
    return base::fail(base::IoError::from_errno(errno));
  return {};
}

runtime::Task<lib::CommandResult> sync_edit_bridge_config(lib::AppHandle app, std::string outbox_root,
                                                          std::string inbox_root,
                                                          std::vector<EngagementName> engagements,
                                                          std::optional<std::string> photographer_id) {
  const auto telemetry = telemetry_endpoint(app.config().service_api_base_url);
  // The lambda borrows the parameters and telemetry from this coroutine's frame, so the task has
  // to be awaited here; returning it unawaited would leave those references dangling.
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] {
    return sync_edit_bridge_config_inner(app, outbox_root, inbox_root, engagements, photographer_id, telemetry);
  });
}

runtime::Task<lib::CommandResult> get_default_edit_bridge_roots(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(),
                                               [&] { return get_default_edit_bridge_roots_blocking(app); });
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const EditBridgeRoots& roots) {
  out = nlohmann::ordered_json::object();
  out["outboxRoot"] = roots.outbox_root;
  out["inboxRoot"] = roots.inbox_root;
}

// Trims blanks and one trailing slash, then appends the ingest path: " base/ " becomes
// "base/api/telemetry/ingest". A blank base gives nullopt, which makes the sync keep the endpoint
// already in the file.
std::optional<std::string> telemetry_endpoint(std::string_view api_base_url) {
  constexpr std::string_view k_blanks = " \t\n\r\f\v";
  const auto first = api_base_url.find_first_not_of(k_blanks);
  if (first == std::string_view::npos) return std::nullopt;
  // The search for the last character cannot fail, as a non-blank one was found above.
  auto base = api_base_url.substr(first, api_base_url.find_last_not_of(k_blanks) - first + 1);
  if (base.ends_with('/')) base.remove_suffix(1);
  return std::string(base) + "/api/telemetry/ingest";
}

base::Result<void, CommandError> sync_edit_bridge_config_inner(const lib::AppHandle& app, std::string_view outbox_root,
                                                               std::string_view inbox_root,
                                                               const std::vector<EngagementName>& engagements,
                                                               const std::optional<std::string>& photographer_id,
                                                               const std::optional<std::string>& telemetry) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir)
    return base::fail(errors::to_command_error(ImagingError(ImagingError::PathUnresolved{"app data dir"})));
  // Both roots are checked before the lock is taken, so a refused one returns before this function
  // creates the data folder or replaces the config file.
  auto outbox = checked_root(data_dir.value(), roots::ConfiguredRootKind::EditorOutbox, outbox_root);
  if (!outbox) return base::fail(std::move(outbox).error());
  auto inbox = checked_root(data_dir.value(), roots::ConfiguredRootKind::EditorInbox, inbox_root);
  if (!inbox) return base::fail(std::move(inbox).error());

  // Held from reading the old file to the rename. Writers share one temporary name, and without
  // the lock two syncs could mix their bytes there or carry over values the other had just
  // replaced.
  const auto lock = base::lock_recover(edit_bridge_config_write_lock);
  std::error_code error;
  fs::create_directories(data_dir.value(), error);
  if (error) return base::fail(io_failure(base::IoError::from_code(error)));

  const auto file = data_dir.value() / k_config_file;
  const auto old = old_document(file);
  // A given id wins even when it is an empty string; an absent one keeps the id in the file. The
  // document is built afresh, so old keys other than this one and the endpoint are not carried
  // over.
  const auto photographer = photographer_id ? photographer_id : old_string(old, "photographerId");
  const auto endpoint = telemetry ? telemetry : old_string(old, "telemetry", "endpoint");

  // Keys sort in byte order; a later occurrence of an id replaces the name.
  std::string bytes;
  // dump throws when a string is not valid UTF-8, for example in an engagement name. The text is
  // complete before the disk is touched, so such a failure leaves the old file as it was.
  try {
    nlohmann::json document = nlohmann::json::object();
    auto& listed = document["engagements"] = nlohmann::json::object();
    // The library reads a list holding one pair that starts with a string as an object, so an
    // entry becomes "id": {"name": "..."}.
    for (const auto& engagement : engagements) listed[engagement.id] = {{"name", engagement.name}};
    document["inboxPath"] = base::display_path(inbox.value());
    document["outboxPath"] = base::display_path(outbox.value());
    if (photographer) document["photographerId"] = *photographer;
    if (endpoint) document["telemetry"] = {{"endpoint", *endpoint}};
    document["version"] = 1;
    bytes = document.dump(2);
  } catch (const nlohmann::json::exception& e) {
    return base::fail(errors::to_command_error(ImagingError(ImagingError::SerializationFailed{e.what()})));
  }
  if (auto written = write_through_temp(data_dir.value(), bytes); !written)
    return base::fail(io_failure(std::move(written).error()));
  // The count is the length of the list received: two entries with the same id count as 2 but
  // leave one in the file.
  LF_INFO(k_target, "edit-bridge-config.json written (" + std::to_string(engagements.size()) + " engagements) to " +
                        base::display_path(file));
  return {};
}

base::Result<EditBridgeRoots, CommandError> get_default_edit_bridge_roots_blocking(const lib::AppHandle& app) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return base::fail(errors::to_command_error(data_dir.error()));
  const auto outbox = roots::default_root(data_dir.value(), roots::ConfiguredRootKind::EditorOutbox);
  const auto inbox = roots::default_root(data_dir.value(), roots::ConfiguredRootKind::EditorInbox);
  // A folder that already exists is no error, so repeated calls succeed. If the second cannot be
  // created, the first stays.
  for (const auto& folder : {outbox, inbox}) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
      return base::fail(CommandError(errors::CommandErrorCode::FileSystem, base::IoError::from_code(error).message()));
  }
  return EditBridgeRoots{base::display_path(outbox), base::display_path(inbox)};
}

void register_config_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  // The arguments must stand in the order of the function's parameters. The engagement list is
  // read by the ArgReader specialisation below.
  table.add_async("sync_edit_bridge_config", sync_edit_bridge_config, param::Handle{},
                  param::Arg<std::string>{"outboxRoot"}, param::Arg<std::string>{"inboxRoot"},
                  param::Arg<std::vector<EngagementName>>{"engagements"},
                  param::OptionalArg<std::string>{"photographerId"});
  table.add_async("get_default_edit_bridge_roots", get_default_edit_bridge_roots, param::Handle{});
}

}  // namespace imaging::edit_bridge::config

namespace lib {

// Accepts two shapes, which may be mixed in one list: ["e1", "Name"] and {"id": "e1", "name":
// "Name"}. The first malformed item fails the whole argument; extra object fields are ignored, and
// repeated ids pass through to the sync.
base::Result<std::vector<imaging::edit_bridge::config::EngagementName>, std::string>
ArgReader<std::vector<imaging::edit_bridge::config::EngagementName>>::read(const Json& value) {
  if (!value.is_array()) return base::fail(std::string("expected an array of engagements"));
  std::vector<imaging::edit_bridge::config::EngagementName> list;
  list.reserve(value.size());
  for (const auto& item : value) {
    if (item.is_array()) {
      if (item.size() != 2 || !item[0].is_string() || !item[1].is_string())
        return base::fail(std::string("an engagement array holds an id and a name"));
      list.push_back({item[0].get<std::string>(), item[1].get<std::string>()});
      continue;
    }
    if (!item.is_object()) return base::fail(std::string("an engagement is an object with id and name"));
    const auto id = item.find("id");
    const auto name = item.find("name");
    // Presence is tested before type, because an end iterator must not be dereferenced. A name of
    // null is present, so it fails as not being a string, not as missing.
    if (id == item.end()) return base::fail(std::string("missing field `id`"));
    if (name == item.end()) return base::fail(std::string("missing field `name`"));
    if (!id->is_string() || !name->is_string()) return base::fail(std::string("id and name are strings"));
    list.push_back({id->get<std::string>(), name->get<std::string>()});
  }
  return list;
}

}  // namespace lib
