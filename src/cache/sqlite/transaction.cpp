/*
 * Ties a transaction to an object's lifetime: commit ends it, otherwise the destructor rolls it
 * back, and open_ records whether that is still owed.
 */
#include "cache/sqlite/transaction.hpp"

#include <utility>

#include "cache/sqlite/connection.hpp"

namespace cache::sqlite {

base::Result<Transaction, SqliteError> Transaction::begin(const Connection& connection, Mode mode) {
  auto begun = connection.execute_batch(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  if (!begun) return base::fail(std::move(begun).error());
  return Transaction(connection);
}

Transaction::Transaction(Transaction&& other) noexcept
    : connection_(other.connection_), open_(std::exchange(other.open_, false)) {}

Transaction::~Transaction() { rollback(); }

void Transaction::rollback() {
  if (!open_) return;
  open_ = false;
  // SQLite may already have rolled back by itself after a serious error, and a ROLLBACK would then
  // only fail.
  if (connection_->in_transaction()) (void)connection_->execute_batch("ROLLBACK");
}

base::Result<void, SqliteError> Transaction::commit() {
  auto committed = connection_->execute_batch("COMMIT");
  if (!committed) {
    // A COMMIT refused as busy leaves the transaction open, so it is ended here.
    rollback();
    return committed;
  }
  open_ = false;
  return {};
}

}  // namespace cache::sqlite
