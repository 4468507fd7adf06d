#pragma once
// The end of a program's `main`, the same for the desktop program, the
// harness and the corpus tools: what the process started is ended before
// static destructors run.

namespace app {

/// Shuts the face models' runtime down (its environment released once no
/// session is left) and returns `status` for `main` to return. When a session
/// is still in use, work is still running on a pool thread (a cull the window
/// was closed on, a harness run past its time-out): the process then ends
/// here with `status` and its output flushed, as a kill would end it, so that
/// no static destructor runs beneath that work. An interrupted cull is
/// resumed at the next start.
int end_process(int status);

}  // namespace app
