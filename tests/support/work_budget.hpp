#pragma once
// Time budgets of tests that wait for real work (a cull through the harness):
// derived from the amount of work and how busy the machine is, never a fixed
// number of seconds that assumes a machine's speed. A budget only bounds a
// wait that ends on an event; it is never slept through.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <string>

namespace test_support {

/// The cores this process may run on (its affinity, as `taskset` sets it), at
/// least 1.
inline std::size_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

/// How many runnable tasks there are per usable core now (the one-minute
/// load average over `usable_cores`), at least 1: a machine twice as busy as
/// it has cores gives each piece of work about half its share.
inline double load_factor() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return std::max(1.0, load / static_cast<double>(usable_cores()));
}

/// The bound of `units` pieces of work at `per_unit` each plus a fixed
/// `start_up`, times the machine's load: allowances are measured on the
/// slowest case with a wide margin, the load scales them at run time.
inline std::chrono::seconds work_budget(std::size_t units, std::chrono::duration<double> per_unit,
                                        std::chrono::duration<double> start_up) {
  const double seconds = (start_up.count() + per_unit.count() * static_cast<double>(units)) * load_factor();
  return std::chrono::seconds(static_cast<long long>(seconds) + 1);
}

}  // namespace test_support
