#pragma once
// The desktop's native file choosers. A request is shown from the main
// thread; its answer arrives later on a thread of the facility, never the
// caller's, through the completion the caller handed over.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

/// A display name and the file-name extensions it offers, without the dot.
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

enum class DialogKind {
  OpenFiles,   // one or more files, no folders
  OpenFolder,  // exactly one folder
  Save,        // one file name; replacing an existing file is confirmed first
};

struct DialogRequest {
  DialogKind kind = DialogKind::OpenFiles;
  /// None: the platform's default title.
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
  /// The file name the save dialog offers; none: empty.
  std::optional<std::string> file_name;
};

/// A chosen location: a local path, or a URL when the chooser gives one.
struct DialogLocation {
  std::variant<std::filesystem::path, std::string> value;
  bool is_path() const { return value.index() == 0; }
};

/// None: the user cancelled. Otherwise the chosen locations in the
/// dialog's order.
using DialogAnswer = std::optional<std::vector<DialogLocation>>;

/// Called at most once with the answer. A facility that cannot show the
/// dialog destroys it uncalled.
using DialogCompletion = std::function<void(DialogAnswer)>;

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  /// Shows `request` and returns at once.
  virtual void show(DialogRequest request, DialogCompletion complete) = 0;
};

}  // namespace platform
