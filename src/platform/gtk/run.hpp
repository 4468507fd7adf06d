#pragma once
// The desktop program's start-up, event loop and exit.

namespace platform::gtk {

/// Installs the panic hook, builds the application context on a thread with
/// an 8 MiB stack, builds the shell with its facilities in order (single
/// instance first: a later launch hands its arguments over and ends with 0),
/// runs the event loop and removes the run marker at exit. Returns the exit
/// status; a failure to build the application is written to standard error
/// as "Error: ..." with status 1, a failed context ends the process with 101.
int run(int argc, char** argv);

}  // namespace platform::gtk
