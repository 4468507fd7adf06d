#pragma once
// The one way to write the body of an asynchronous command. The body names
// what its work needs and the work itself; `run_blocking` resolves the data
// folder, opens the manifest under the body's policy, runs the work on the
// blocking pool (never on an executor thread), turns area errors into command
// errors and answers with JSON:
//
//   runtime::Task<lib::CommandResult> count_session_photos(lib::AppHandle app, std::string engagement_id) {
//     co_return co_await command_kit::run_blocking(
//         app, command_kit::existing_manifest(engagement_id),
//         [&](const cache::manifest::Manifest& manifest) -> base::Result<lib::Json, errors::ManifestError> {
//           auto photos = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
//           if (!photos) return base::fail(std::move(photos).error());
//           return lib::Json{{"engagementId", engagement_id}, {"count", photos->size()}};
//         });
//   }
//   // in the area's commands.cpp:
//   table.add_async("count_session_photos", count_session_photos, lib::param::Handle{},
//                   lib::param::Arg<std::string>{"engagementId"});
//
// What the work needs, and so what it is called with:
//   no_folder()                    work()
//   in_data_dir()                  work(const std::filesystem::path& data_dir)
//   existing_manifest(id)          work(const Manifest&); a missing one is engagement_not_found
//   created_manifest(id)           work(const Manifest&); the session folder is created when missing
//   manifest_or(id, answer)        work(const Manifest&); a missing one opens nothing and answers `answer`
// The work returns a value, or a base::Result of a value and an error. The
// value is a lib::CommandOutput (JSON text the work wrote itself:
// `lib::CommandOutput::from_json_text`), anything lib::Json is built from (a
// record with a `to_json` beside it; a std::string is a JSON string, never
// text), or nothing (JSON null). The error is a command error or any area
// error that `errors::to_command_error` converts. The manifest is closed
// before the answer leaves; a work that throws answers the internal error
// "blocking task failed: ...".
//
// Write `co_return co_await run_blocking(...)` and capture by reference only
// (`[&]`): the work runs while the body waits, and g++ 12 destroys value
// captures built inside a co_await expression twice. The body's .cpp includes
// the full JSON header when its work returns JSON values.
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/result.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/manifest_policy.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/blocking.hpp"
#include "runtime/task.hpp"

namespace command_kit {

/// Work that needs no folder: called as `work()`.
class NoFolder {};

/// Work in the application's data folder: called as
/// `work(const std::filesystem::path& data_dir)`.
class InDataDir {};

template <class V>
class OnManifest;
OnManifest<void> existing_manifest(std::string_view engagement_id);
OnManifest<void> created_manifest(std::string_view engagement_id);
template <class V>
OnManifest<V> manifest_or(std::string_view engagement_id, V answer);

/// Work on the engagement's manifest ("sessions/<id>/manifest.sqlite" in the
/// data folder), opened under a policy for a missing one: called as
/// `work(const Manifest&)`. Made only by the functions below.
template <class V>
class OnManifest {
 public:
  const std::string& engagement_id() const { return engagement_id_; }
  MissingManifest<V> take_missing() && { return std::move(missing_); }

 private:
  OnManifest(std::string_view engagement_id, MissingManifest<V> missing)
      : engagement_id_(engagement_id), missing_(std::move(missing)) {}
  friend OnManifest<void> existing_manifest(std::string_view);
  friend OnManifest<void> created_manifest(std::string_view);
  template <class U>
  friend OnManifest<U> manifest_or(std::string_view, U);

  std::string engagement_id_;
  MissingManifest<V> missing_;
};

inline NoFolder no_folder() { return {}; }
inline InDataDir in_data_dir() { return {}; }

/// A missing manifest fails the call with engagement_not_found.
inline OnManifest<void> existing_manifest(std::string_view engagement_id) {
  return {engagement_id, MissingManifest<void>::require_existing()};
}

/// A missing manifest is created, with its session folder and missing
/// ancestors.
inline OnManifest<void> created_manifest(std::string_view engagement_id) {
  return {engagement_id, MissingManifest<void>::create_session_dir()};
}

/// A missing manifest opens nothing, creates nothing and answers `answer`
/// (converted as a work's value is).
template <class V>
OnManifest<V> manifest_or(std::string_view engagement_id, V answer) {
  return {engagement_id, MissingManifest<V>::return_value(std::move(answer))};
}

/// The command error of a blocking task that ended by failing instead of
/// returning: code internal, "blocking task failed: " and the failure.
errors::CommandError blocking_task_failed(const runtime::TaskFailure& failure);

namespace detail {

template <class R>
inline constexpr bool k_is_result = false;
template <class T, class E>
inline constexpr bool k_is_result<base::Result<T, E>> = true;

// Names lib::Json through a dependent type, so that only a body building a
// JSON value needs the full JSON header.
template <class T>
struct JsonFor {
  using type = lib::Json;
};

lib::CommandOutput null_output();

template <class T>
lib::CommandOutput output_of(T&& value) {
  using V = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<V, lib::CommandOutput>)
    return std::move(value);
  else if constexpr (std::is_same_v<V, std::monostate>)
    return null_output();
  else
    return lib::CommandOutput(typename JsonFor<V>::type(std::forward<T>(value)));
}

template <class E>
errors::CommandError command_error(E&& error) {
  if constexpr (std::is_same_v<std::remove_cvref_t<E>, errors::CommandError>) {
    return std::forward<E>(error);
  } else {
    using errors::to_command_error;  // and, by argument, an area's own overloads
    return to_command_error(std::forward<E>(error));
  }
}

template <class Work, class... A>
lib::CommandResult answer(Work& work, const A&... args) {
  using R = std::invoke_result_t<Work&, const A&...>;
  if constexpr (std::is_void_v<R>) {
    work(args...);
    return null_output();
  } else if constexpr (k_is_result<R>) {
    auto result = work(args...);
    if (!result) return base::fail(command_error(std::move(result).error()));
    if constexpr (std::is_void_v<typename R::value_type>)
      return null_output();
    else
      return output_of(std::move(result).value());
  } else {
    return output_of(work(args...));
  }
}

template <class Work>
lib::CommandResult run_now(const lib::AppHandle&, NoFolder, Work& work) {
  return answer(work);
}

template <class Work>
lib::CommandResult run_now(const lib::AppHandle& app, InDataDir, Work& work) {
  auto data_dir = app_data_dir(app);
  if (!data_dir) return base::fail(command_error(std::move(data_dir).error()));
  return answer(work, data_dir.value());
}

template <class V, class Work>
lib::CommandResult run_now(const lib::AppHandle& app, OnManifest<V> needs, Work& work) {
  auto data_dir = app_data_dir(app);
  if (!data_dir) return base::fail(command_error(std::move(data_dir).error()));
  auto opened = open_session_manifest<V>(data_dir.value(), needs.engagement_id(), std::move(needs).take_missing());
  if (!opened) return base::fail(command_error(std::move(opened).error()));
  // Destroyed on return, after the work: no connection outlives the call.
  auto session = std::move(opened).value();
  if (session.index() == 1) return output_of(std::move(std::get<1>(session)));
  return answer(work, std::get<0>(session));
}

}  // namespace detail

/// Runs `work` on the blocking pool with what `needs` names (see the top of
/// this header) and resumes the body on the executor with the answer.
template <class Needs, class Work>
runtime::Task<lib::CommandResult> run_blocking(lib::AppHandle app, Needs needs, Work work) {
  static_assert(std::is_trivially_destructible_v<Work>, "capture by reference: [&](...) { ... }");
  auto job = [&] { return detail::run_now(app, std::move(needs), work); };
  auto outcome = co_await runtime::spawn_blocking(job);
  if (!outcome) co_return base::fail(blocking_task_failed(outcome.error()));
  co_return std::move(outcome).value();
}

}  // namespace command_kit
