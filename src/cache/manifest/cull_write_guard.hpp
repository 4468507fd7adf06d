#pragma once
// What must still hold for a cull run's verdicts to be written. Checked
// inside the write's IMMEDIATE transaction: from the check to the commit no
// other connection can write, so a reset or a commit of the engagement
// lands either wholly before the write (which then writes nothing) or after
// it (and overwrites it).
#include <functional>
#include <string>

#include "base/result.hpp"
#include "cache/sqlite/connection.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

struct CullWriteGuard {
  std::string engagement_id;
  /// Whether the run's claim is still the engagement's; asked after the
  /// stored state was found finalizing.
  std::function<bool()> claim_current;
};

/// True when the engagement is finalizing (or has no state row) and the
/// claim is current. Call inside an IMMEDIATE transaction.
base::Result<bool, errors::ManifestError> cull_write_allowed(const sqlite::Connection& connection,
                                                            const CullWriteGuard& guard);

}  // namespace cache::manifest
