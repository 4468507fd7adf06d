#pragma once
// The frame of a corpus tool's main: a failure prints the tool's name, ": "
// and the message on standard error and ends with status 1; nothing done
// before it is undone.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace tools::common {

/// Runs `body` on the arguments after the program name and returns the exit
/// status: 0 when it succeeds, 1 after printing its failure. The face models'
/// runtime is shut down before it returns (app/process_end.hpp).
int run_tool(std::string_view name, int argc, char** argv,
             const std::function<base::Result<void, std::string>(const std::vector<std::string>&)>& body);

/// Writes `lines`, each with a line feed, to standard output.
void print_lines(std::initializer_list<std::string_view> lines);

}  // namespace tools::common
