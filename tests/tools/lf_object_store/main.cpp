// lf_object_store: the object-storage stand-in as a program, for harness
// runs and manual tries. Prints the port it serves on (one line on standard
// output) and serves on 127.0.0.1 until SIGINT or SIGTERM.
//
//   lf_object_store [--port N] [--threads N] [--folder DIR] [--discard-bodies]
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "tools/lf_object_store/object_store.hpp"

namespace {

int usage() {
  std::cerr << "usage: lf_object_store [--port N] [--threads N] [--folder DIR] [--discard-bodies]\n";
  return 2;
}

bool read_number(const char* text, unsigned long max, unsigned long& out) {
  char* end = nullptr;
  out = std::strtoul(text, &end, 10);
  return end != text && *end == '\0' && out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  lf_object_store::Options options;
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    unsigned long number = 0;
    if (arg == "--port" && has_value && read_number(argv[i + 1], 65535, number)) {
      port = number;
      ++i;
    } else if (arg == "--threads" && has_value && read_number(argv[i + 1], 1024, number) && number > 0) {
      options.threads = number;
      ++i;
    } else if (arg == "--folder" && has_value) {
      options.folder = argv[++i];
    } else if (arg == "--discard-bodies") {
      options.keep_bodies = false;
    } else {
      return usage();
    }
  }

  // The signals are taken synchronously below, never by a handler.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  lf_object_store::ObjectStore store(options);
  store.start("127.0.0.1", static_cast<std::uint16_t>(port));
  std::cout << store.port() << std::endl;
  int received = 0;
  sigwait(&stop_signals, &received);
  store.stop();
  return 0;
}
