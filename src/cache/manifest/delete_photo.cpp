#include "cache/manifest/delete_photo.hpp"

#include "cache/manifest/manifest.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::delete_photo {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::photos";

}  // namespace

base::Result<DeleteOutcome, ManifestError> delete_photo_transactional(const Manifest& manifest,
                                                                      std::string_view engagement_id,
                                                                      std::string_view photo_id, bool editor_variant,
                                                                      const TrashStep& trash) {
  const sqlite::Connection& connection = manifest.connection();
  // The condition is tested by the DELETE itself, under the write lock, so a
  // verdict changed since the caller listed the photo keeps it.
  const std::string sql = std::string("DELETE FROM photos WHERE engagement_id = ?1 AND id = ?2 AND ") +
                          (editor_variant ? "editor_rejected = 1" : "cull_decision = 'rejected'");
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  {
    auto statement = connection.prepare(sql);
    if (!statement) return base::fail(std::move(statement).error());
    statement->bind(1, engagement_id).bind(2, photo_id);
    auto ran = statement->run();
    if (!ran) return base::fail(std::move(ran).error());
  }
  if (connection.changes() == 0) return DeleteOutcome{DeleteOutcome::NoLongerMatches{}};

  // Other connections cannot write until this ends: the files move while
  // the deletion is held uncommitted, and a failed move undoes it.
  auto trashed = trash();
  if (!trashed) {
    transaction->rollback();
    LF_WARN(k_log_target, "manifest delete_photo_transactional: engagement=" + std::string(engagement_id) +
                              " photo=" + std::string(photo_id) + " trash failed, rolled back: " + trashed.error());
    return DeleteOutcome{DeleteOutcome::TrashFailed{std::move(trashed).error()}};
  }
  // A failed commit rolls back: the row stays although its files are already
  // in the Trash, which the photographer can undo; the reverse could not be.
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_DEBUG(k_log_target, "manifest delete_photo_transactional: engagement=" + std::string(engagement_id) +
                             " photo=" + std::string(photo_id) + " committed");
  return DeleteOutcome{DeleteOutcome::Deleted{}};
}

}  // namespace cache::manifest::delete_photo
