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
#include "cache/sqlite/transaction.hpp"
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

/// Runs `write()` (a base::Result<void, ManifestError>) in an IMMEDIATE
/// transaction when `guard` allows and commits it: true when written,
/// false when refused (nothing written).
template <class Write>
base::Result<bool, errors::ManifestError> write_guarded(const sqlite::Connection& connection,
                                                       const CullWriteGuard& guard, Write&& write) {
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Immediate);
  if (!transaction) return base::fail(std::move(transaction).error());
  auto allowed = cull_write_allowed(connection, guard);
  if (!allowed) return base::fail(std::move(allowed).error());
  if (!allowed.value()) return false;
  if (auto written = write(); !written) return base::fail(std::move(written).error());
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  return true;
}

}  // namespace cache::manifest
