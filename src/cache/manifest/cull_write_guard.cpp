/*
 * Decides whether a cull write may go ahead, first from the engagement's stored state and then
 * from the run's own claim check.
 */
#include "cache/manifest/cull_write_guard.hpp"

#include "cache/sqlite/statement.hpp"

namespace cache::manifest {

base::Result<bool, errors::ManifestError> cull_write_allowed(const sqlite::Connection& connection,
                                                            const CullWriteGuard& guard) {
  auto select = connection.prepare("SELECT state FROM engagement_state WHERE engagement_id = ?1");
  if (!select) return base::fail(std::move(select).error());
  select->bind(1, guard.engagement_id);
  auto row = select->step();
  if (!row) return base::fail(std::move(row).error());
  if (row.value()) {
    auto state = select->text_view(0);
    if (!state) return base::fail(std::move(state).error());
    if (state.value() != "finalizing") return false;
  }
  // An unset callback counts as a current claim; calling an empty std::function would throw.
  return !guard.claim_current || guard.claim_current();
}

}  // namespace cache::manifest
