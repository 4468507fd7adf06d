#pragma once
// A transaction that rolls back unless it was committed.
#include "base/result.hpp"
#include "errors/manifest_error.hpp"

namespace cache::sqlite {

class Connection;
using errors::SqliteError;

class Transaction {
 public:
  enum class Mode { Deferred, Immediate };

  /// "BEGIN DEFERRED" or "BEGIN IMMEDIATE" on `connection`, which must
  /// outlive the transaction.
  static base::Result<Transaction, SqliteError> begin(const Connection& connection, Mode mode);

  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  /// Rolls back when still open; a failing rollback is ignored because the
  /// error that ended the work is the one worth reporting.
  ~Transaction();

  /// COMMIT. When it fails and the connection is still inside the
  /// transaction, rolls back before returning the commit's error.
  base::Result<void, SqliteError> commit();
  /// ROLLBACK now when still inside the transaction; its failure is ignored.
  void rollback();

 private:
  explicit Transaction(const Connection& connection) : connection_(&connection) {}
  const Connection* connection_;
  bool open_ = true;
};

}  // namespace cache::sqlite
