#pragma once
// The desktop as a script: stands in for the file dialogs and the opener in
// harness runs and tests. Each dialog takes the next scripted answer and each
// request and opener call is reported as one JSON line:
//   {"dialog":{"kind":"openFiles","title":...,"filters":[{"name":...,"extensions":[...]}],"fileName":...}}
//   {"opener":{"openPath":"/some/folder"}}
//   {"opener":{"openUrl":"http://127.0.0.1:4711/o/oauth2/v2/auth"}}   (the query left out)
// A URL may be handed to a fake browser, which acts on a thread of its own:
//   follow       loads the page and follows its redirect, as a user who signs
//                in and consents does
//   slash        requests "/" of the sign-in's redirect address
//   method-only  sends the redirect address the request line "GET"
//   nothing      connects to the redirect address and closes without a byte
// Without one, nothing happens, like a browser that never comes back.
// The answers, one JSON value per line (blank lines and # comments skipped):
//   null                          the user cancelled
//   "/a/path" or "file:///a%20b"  one location: a path, or a URL when it
//                                 does not start with "/"
//   ["/a", "/b"]                  several
// A dialog with no answer left is dropped unanswered, as a platform that
// cannot show it does.
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/result.hpp"
#include "platform/file_dialogs.hpp"
#include "platform/opener.hpp"

namespace harness {

class ScriptedDesktop final : public platform::FileDialogs, public platform::Opener {
 public:
  /// The answers of `script`, or the first bad line's message ("line N: ...").
  static base::Result<std::vector<platform::DialogAnswer>, std::string> parse_answers(std::string_view script);

  enum class Browser { None, Follow, Slash, MethodOnly, Nothing };
  /// The browser named by the harness setting "browser", or an error text.
  static base::Result<Browser, std::string> parse_browser(std::string_view name);

  ScriptedDesktop(std::vector<platform::DialogAnswer> answers, std::function<void(std::string_view)> write_line,
                  Browser browser = Browser::None);
  ~ScriptedDesktop() override;

  /// Answers on a thread of its own, as a dialog's waiting thread would.
  void show(platform::DialogRequest request, platform::DialogCompletion complete) override;
  base::Result<void, std::string> open_path(const std::filesystem::path& path) override;
  base::Result<void, std::string> open_url(std::string_view url) override;
  base::Result<void, std::string> reveal_item(const std::filesystem::path& path) override;

 private:
  std::mutex mutex_;
  std::deque<platform::DialogAnswer> answers_;
  std::function<void(std::string_view)> write_line_;
  Browser browser_;
  std::vector<std::thread> threads_;
};

}  // namespace harness
