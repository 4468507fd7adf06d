#pragma once
// The file dialogs of the desktop shell: GTK's native file choosers. Each
// dialog is built and shown on the main thread; a thread of its own waits
// for the answer and runs the completion there.
#include "platform/file_dialogs.hpp"

namespace platform::gtk {

class GtkFileDialogs final : public FileDialogs {
 public:
  void show(DialogRequest request, DialogCompletion complete) override;
};

}  // namespace platform::gtk
