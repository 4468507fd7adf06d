#pragma once
// The desktop as a script: stands in for the file dialogs and the opener in
// harness runs and tests. Each dialog takes the next scripted answer and each
// request and opener call is reported as one JSON line:
//   {"dialog":{"kind":"openFiles","title":...,"filters":[{"name":...,"extensions":[...]}],"fileName":...}}
//   {"opener":{"openPath":"/some/folder"}}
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

  ScriptedDesktop(std::vector<platform::DialogAnswer> answers, std::function<void(std::string_view)> write_line);
  ~ScriptedDesktop() override;

  /// Answers on a thread of its own, as a dialog's waiting thread would.
  void show(platform::DialogRequest request, platform::DialogCompletion complete) override;
  base::Result<void, std::string> open_path(const std::filesystem::path& path) override;

 private:
  std::mutex mutex_;
  std::deque<platform::DialogAnswer> answers_;
  std::function<void(std::string_view)> write_line_;
  std::vector<std::thread> threads_;
};

}  // namespace harness
