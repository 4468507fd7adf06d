#pragma once
// The names of the processes running on the machine, as the areas ask for
// them through the application's managed state.
#include <string>
#include <vector>

namespace platform {

class ProcessList {
 public:
  virtual ~ProcessList() = default;
  /// The names of every process this program can see, read afresh; a
  /// process may give more than one name (its short name and the name of
  /// its executable). The bytes are the system's, not checked as UTF-8.
  virtual std::vector<std::string> names() const = 0;
};

}  // namespace platform
