#pragma once
// The hand-off of a native dialog: the request goes to the application's
// file-dialog facility, which shows it from the main thread; the answer is
// converted on the dialog's own waiting thread and comes back over a one-shot
// channel, awaited without holding a worker. Without a facility, or when it
// drops the request, the channel closes unsent.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "lib/app_handle.hpp"
#include "platform/file_dialogs.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/task.hpp"

namespace commands::dialog_handoff {

/// The local path a location names: a path as it is, or a "file" URL whose
/// host is empty or "localhost" (percent escapes decoded); otherwise why not.
base::Result<std::filesystem::path, std::string> local_path(const platform::DialogLocation& location);

/// Shows `request` and awaits the answer as `convert` (called on the dialog's
/// thread) made it; the error is the channel's text when no answer came.
template <class T, class Convert>
runtime::Task<base::Result<T, std::string>> ask(lib::AppHandle app, platform::DialogRequest request, Convert convert) {
  auto channel = runtime::oneshot<T>();
  auto sender = std::make_shared<runtime::OneshotSender<T>>(std::move(channel.first));
  if (const auto dialogs = app.try_state<platform::FileDialogs>()) {
    platform::DialogCompletion complete = [sender, convert](platform::DialogAnswer answer) {
      // Nobody may wait any more; the value is then dropped.
      (void)sender->send(convert(std::move(answer)));
    };
    dialogs->show(std::move(request), std::move(complete));
  }
  sender.reset();  // from here only the completion keeps the channel open
  co_return co_await channel.second;
}

}  // namespace commands::dialog_handoff
