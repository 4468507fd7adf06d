#pragma once
// The one way commands reach an engagement's manifest: resolve the data
// directory, apply the caller's policy for a missing manifest, open, work,
// close. No connection outlives one call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/result.hpp"
#include "cache/manifest/manifest.hpp"
#include "command_kit/blocking.hpp"
#include "errors/command_error.hpp"
#include "errors/manifest_error.hpp"
#include "platform/app_folders.hpp"

namespace command_kit {

using errors::ManifestError;
using cache::manifest::Manifest;

enum class MissingManifestKind { ReturnValue, CreateSessionDir, RequireExisting };

/// A caller's policy for a manifest file that does not exist.
template <class T>
class MissingManifest {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  /// Open nothing; answer with `value`.
  static MissingManifest return_value(Value value = Value()) {
    return MissingManifest(MissingManifestKind::ReturnValue, std::move(value));
  }
  /// Create the session folder (and missing ancestors), then the database.
  static MissingManifest create_session_dir() { return MissingManifest(MissingManifestKind::CreateSessionDir, {}); }
  /// Fail with `SessionMissing`.
  static MissingManifest require_existing() { return MissingManifest(MissingManifestKind::RequireExisting, {}); }

  MissingManifestKind kind() const { return kind_; }
  Value take_value() && { return std::move(*value_); }

 private:
  MissingManifest(MissingManifestKind kind, std::optional<Value> value) : kind_(kind), value_(std::move(value)) {}
  MissingManifestKind kind_;
  std::optional<Value> value_;
};

/// An open manifest, or the value of a `ReturnValue` policy.
template <class T>
using SessionManifest = std::variant<Manifest, typename MissingManifest<T>::Value>;

namespace detail {
/// The opened manifest, or none when it is missing under `ReturnValue`.
/// Only a missing file or folder counts as missing; any other failure to
/// look at the file is an `Io` error, never an empty engagement.
base::Result<std::optional<Manifest>, ManifestError> open_or_missing(const std::filesystem::path& data_dir,
                                                                     std::string_view engagement_id,
                                                                     MissingManifestKind kind);
}  // namespace detail

/// The engagement's "sessions/<id>/manifest.sqlite", opened under `policy`.
template <class T>
base::Result<SessionManifest<T>, ManifestError> open_session_manifest(const std::filesystem::path& data_dir,
                                                                      std::string_view engagement_id,
                                                                      MissingManifest<T> policy) {
  auto opened = detail::open_or_missing(data_dir, engagement_id, policy.kind());
  if (!opened) return base::fail(std::move(opened).error());
  if (*opened) return SessionManifest<T>(std::in_place_index<0>, std::move(**opened));
  return SessionManifest<T>(std::in_place_index<1>, std::move(policy).take_value());
}

/// On the calling thread: opens under `policy` and calls
/// `work(const Manifest&, std::string_view engagement_id)`, which returns a
/// `CommandResult<T>`. The manifest is closed when `work` returns, whatever
/// it returned; open failures arrive converted to command errors.
template <class T, class Work>
CommandResult<T> with_manifest_at(const std::filesystem::path& data_dir, std::string_view engagement_id,
                                  MissingManifest<T> policy, Work&& work) {
  auto opened = open_session_manifest<T>(data_dir, engagement_id, std::move(policy));
  if (!opened) return base::fail(errors::to_command_error(std::move(opened).error()));
  auto session = std::move(opened).value();
  if (session.index() == 1) {
    if constexpr (std::is_void_v<T>)
      return {};
    else
      return std::move(std::get<1>(session));
  }
  return std::forward<Work>(work)(std::as_const(std::get<0>(session)), engagement_id);
}

/// `with_manifest_at` on the blocking pool, after resolving the data
/// directory on the calling thread (a failure there starts no work). `work`
/// and the policy's value must be copyable.
template <class T, class Work>
PendingCommand<T> with_manifest(const platform::AppFolders& folders, std::string_view engagement_id,
                                MissingManifest<T> policy, Work work) {
  auto data_dir = folders.data_dir();
  if (!data_dir)
    return PendingCommand<T>::ready(base::fail(errors::to_command_error(std::move(data_dir).error())));
  return run_blocking_command(
      [dir = std::move(data_dir).value(), id = std::string(engagement_id), policy = std::move(policy),
       work = std::move(work)]() mutable -> CommandResult<T> {
        return with_manifest_at<T>(dir, id, std::move(policy), work);
      });
}

}  // namespace command_kit
