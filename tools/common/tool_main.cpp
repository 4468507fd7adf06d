/*
 * Runs a tool's body, reports its failure on standard error and turns the outcome into the exit
 * status; it also writes plain lines for the tools' usage texts.
 */
#include "tools/common/tool_main.hpp"

#include <cstdio>

#include "app/process_end.hpp"
#include "tools/common/command_line.hpp"

namespace tools::common {

int run_tool(std::string_view name, int argc, char** argv,
             const std::function<base::Result<void, std::string>(const std::vector<std::string>&)>& body) {
  const auto outcome = body(arguments_of(argc, argv));
  // Flushed first, so that results already written come before the error message when both streams
  // share a terminal.
  std::fflush(stdout);
  if (!outcome) {
    const std::string line = std::string(name) + ": " + outcome.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  // The body's models are gone with it: the runtime ends before `main` does.
  return app::end_process(outcome ? 0 : 1);
}

void print_lines(std::initializer_list<std::string_view> lines) {
  for (const auto line : lines) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
}

}  // namespace tools::common
