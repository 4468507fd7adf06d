#pragma once
// The shell's own operations, called by the page as
// "shell:<module>|<operation>": a table from each name to its handler and
// declared parameters, read by the same typed readers as the application's
// commands.
#include <string>
#include <vector>

#include "app/app_env.hpp"
#include "base/result.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"
#include "lib/command_table.hpp"

namespace platform::gtk {

/// A process exit status sent by the page: a whole number from 0 to 255.
struct ExitStatus {
  int value = 0;
};

/// What the operations read and change; the shell implements it on the main
/// thread.
class ShellOperationHost {
 public:
  struct Size {
    int width = 0;
    int height = 0;
  };

  virtual ~ShellOperationHost() = default;
  virtual const app::AppIdentity& identity() const = 0;
  /// The deep links the program was started with.
  virtual const std::vector<std::string>& start_links() const = 0;
  /// False without a window.
  virtual bool window_is_focused() const = 0;
  /// 0 by 0 without a window.
  virtual Size window_inner_size() const = 0;
  /// Opens `url` with the desktop's handler (admission has checked it against
  /// the opener's scope), or says why it could not.
  virtual base::Result<void, std::string> open_url(const std::string& url) = 0;
  /// Ends the main loop; the process then exits with `status`.
  virtual void exit(int status) = 0;
  /// Ends the main loop; the process then starts the program again in its
  /// place. Fails, and changes nothing, when the program cannot be started.
  virtual base::Result<void, std::string> restart() = 0;
};

/// The operations this platform implements, keyed by their full call names
/// ("shell:process|exit"), all answered on the calling thread. `host` must
/// outlive the table.
lib::CommandTable shell_operations(ShellOperationHost& host);

/// Answers one admitted call of a shell operation before returning: with its
/// value; with a text for a refused argument ("invalid args `code` for command
/// `shell:process|exit`: ..."), for the operation's own failure, or "shell
/// operation <module>|<operation> is not available on this platform" when
/// `operations` has none of that name. Never throws.
void run_shell_operation(const lib::AppHandle& app, const lib::CommandTable& operations,
                         const lib::CommandCall& call);

}  // namespace platform::gtk

namespace lib {

template <>
struct ArgReader<platform::gtk::ExitStatus> {
  static base::Result<platform::gtk::ExitStatus, std::string> read(const Json& value);
};

}  // namespace lib
