/*
 * Keeps one row per engagement with its cull state, cull outcome, publish state and two recovery
 * counters. insert_engagement_state has to come first: the updates do not create a row, and most
 * go through update_one, which reports a missing one as an error. The conditional outcome write
 * returns false instead. Cull and publish progress live in separate columns, so resetting one side
 * leaves the other alone. The cull reset is the only operation here that also rewrites photos, and
 * it does both in one transaction.
 */
#include "cache/manifest/engagement_state.hpp"

#include "cache/manifest/decode.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/record_steps.hpp"
#include "cache/manifest/types_json.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::engagement_state {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::engagement_state";

using steps::now_text;

// Prepares, lets `bind` fill the parameters, runs once, and turns zero
// changed rows into `EngagementStateMissing`.
template <class Bind>
base::Result<void, ManifestError> update_one(const sqlite::Connection& connection, std::string_view sql,
                                             std::string_view engagement_id, Bind bind) {
  auto statement = connection.prepare(sql);
  if (!statement) return base::fail(std::move(statement).error());
  // `bind` has to fill every parameter the SQL names. SQLite treats an unbound one as NULL, and an
  // unbound engagement id would match no row and look like a missing engagement.
  bind(*statement);
  auto ran = statement->run();
  if (!ran) return base::fail(std::move(ran).error());
  // changes() describes the latest write on this connection, so it must be read before another one
  // runs. A row rewritten with equal values still counts, which makes zero a sure sign that no row
  // matched.
  if (connection.changes() == 0) return base::fail(ManifestError::EngagementStateMissing{std::string(engagement_id)});
  return {};
}

// Adds one to a counter column and returns its value afterwards. The column name becomes part of
// the SQL text because SQLite cannot bind names, so pass only fixed column names, as the two
// callers do, and never outside input.
base::Result<std::int64_t, ManifestError> increment(const sqlite::Connection& connection, std::string_view column,
                                                    std::string_view engagement_id) {
  const std::string now = now_text();
  const std::string column_text(column);
  // The addition happens inside the UPDATE, so two connections incrementing at once both count.
  // With a stored 2, this call writes 3 and the other writes 4; reading first and writing back
  // could have stored 3 twice.
  auto updated = update_one(connection,
                            "UPDATE engagement_state SET " + column_text + " = " + column_text +
                                " + 1, updated_at = ?1 WHERE engagement_id = ?2",
                            engagement_id, [&](sqlite::Statement& s) { s.bind(1, now).bind(2, engagement_id); });
  if (!updated) return base::fail(std::move(updated).error());
  // A separate statement: an increment made by another connection in
  // between is part of the value returned.
  auto statement =
      connection.prepare("SELECT " + column_text + " FROM engagement_state WHERE engagement_id = ?1");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id);
  auto row = statement->step();
  if (!row) return base::fail(std::move(row).error());
  // The update found the row, but another connection may delete it before this read. That case is
  // reported as a no-rows SQLite error and not as EngagementStateMissing.
  if (!*row) return base::fail(errors::SqliteError::no_rows());
  auto value = statement->integer(0);
  if (!value) return base::fail(std::move(value).error());
  return *value;
}

}  // namespace

base::Result<std::optional<EngagementStateRow>, ManifestError> get_engagement_state(const Manifest& manifest,
                                                                                    std::string_view engagement_id) {
  // The decoder is given nothing but the statement, so this column list and what the decoder reads
  // have to be changed together.
  auto statement = manifest.connection().prepare(
      "SELECT engagement_id, state, finalized_at, last_mobile_session_fetch_at, cull_outcome, created_at, "
      "updated_at, cull_reviewed_at, gallery_id, recovery_attempts, publish_state, publish_recovery_attempts "
      "FROM engagement_state WHERE engagement_id = ?1");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id);
  auto row = statement->step();
  if (!row) return base::fail(std::move(row).error());
  // No row is a normal answer here, returned as an empty optional inside a successful result.
  // Callers must check both the result and the optional.
  if (!*row) return std::optional<EngagementStateRow>();
  // Decoding has to happen while the statement still stands on the row, before another step or
  // reset.
  auto decoded = decode::engagement_state_row_from_sqlite(*statement);
  if (!decoded) return base::fail(std::move(decoded).error());
  return std::optional<EngagementStateRow>(std::move(decoded).value());
}

base::Result<void, ManifestError> insert_engagement_state(const Manifest& manifest, std::string_view engagement_id) {
  const std::string now = now_text();
  // Safe to repeat: an existing row keeps its state, counters and created_at. Success therefore
  // means that the row exists, not that this call created it. Columns not named here start at the
  // defaults of the table.
  auto statement = manifest.connection().prepare(
      "INSERT INTO engagement_state (engagement_id, created_at, updated_at) VALUES (?1, ?2, ?3) "
      "ON CONFLICT(engagement_id) DO NOTHING");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, engagement_id).bind(2, now).bind(3, now);
  auto ran = statement->run();
  if (!ran) return base::fail(std::move(ran).error());
  LF_INFO(k_log_target, "manifest engagement_state insert: engagement=" + std::string(engagement_id));
  return {};
}

// Writes the new state without comparing it with the old one, so the caller decides which
// transitions are allowed.
base::Result<void, ManifestError> update_engagement_state(const Manifest& manifest, std::string_view engagement_id,
                                                          EngagementStateKind state,
                                                          std::optional<base::time_fmt::Instant> finalized_at) {
  const std::string now = now_text();
  const std::optional<std::string> finalized =
      finalized_at ? std::optional<std::string>(base::time_fmt::to_rfc3339(*finalized_at)) : std::nullopt;
  // COALESCE keeps the stored finalized_at when none is passed. If the row holds 10:00 and the
  // argument is empty, 10:00 stays; if 11:00 is passed, 11:00 replaces it. The column cannot be
  // cleared through this call.
  auto updated = update_one(manifest.connection(),
                            "UPDATE engagement_state SET state = ?1, finalized_at = COALESCE(?2, finalized_at), "
                            "updated_at = ?3 WHERE engagement_id = ?4",
                            engagement_id, [&](sqlite::Statement& s) {
                              s.bind(1, to_text(state)).bind(2, finalized).bind(3, now).bind(4, engagement_id);
                            });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest engagement_state update: engagement=" + std::string(engagement_id) + " -> " +
                             std::string(to_text(state)));
  return {};
}

base::Result<void, ManifestError> set_cull_reviewed_at(const Manifest& manifest, std::string_view engagement_id,
                                                       base::time_fmt::Instant reviewed_at) {
  const std::string now = now_text();
  const std::string reviewed = base::time_fmt::to_rfc3339(reviewed_at);
  // A later review overwrites the earlier time. reset_cull_state_for_engagement sets the column
  // back to NULL.
  auto updated =
      update_one(manifest.connection(),
                 "UPDATE engagement_state SET cull_reviewed_at = ?1, updated_at = ?2 WHERE engagement_id = ?3",
                 engagement_id, [&](sqlite::Statement& s) { s.bind(1, reviewed).bind(2, now).bind(3, engagement_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest engagement_state cull_reviewed_at set: engagement=" + std::string(engagement_id) +
                             " -> " + reviewed);
  return {};
}

base::Result<void, ManifestError> reset_recovery_attempts(const Manifest& manifest, std::string_view engagement_id) {
  const std::string now = now_text();
  // Only the counter goes back to zero; a recorded cull outcome stays. Use
  // clear_cull_outcome_for_retry when both have to go.
  return update_one(manifest.connection(),
                    "UPDATE engagement_state SET recovery_attempts = 0, updated_at = ?1 WHERE engagement_id = ?2",
                    engagement_id, [&](sqlite::Statement& s) { s.bind(1, now).bind(2, engagement_id); });
}

base::Result<std::int64_t, ManifestError> increment_recovery_attempts(const Manifest& manifest,
                                                                      std::string_view engagement_id) {
  // The result is the count including this attempt, so the first call after a reset gives 1 unless
  // another connection has added to it meanwhile.
  return increment(manifest.connection(), "recovery_attempts", engagement_id);
}

base::Result<void, ManifestError> clear_cull_outcome_for_retry(const Manifest& manifest,
                                                               std::string_view engagement_id) {
  const std::string now = now_text();
  // Both columns change in one statement, so a retry cannot start with the outcome gone but the
  // old attempts still counted. The engagement's state and its photos stay as they are, unlike in
  // the full cull reset.
  auto updated = update_one(manifest.connection(),
                            "UPDATE engagement_state SET cull_outcome = NULL, recovery_attempts = 0, updated_at = ?1 "
                            "WHERE engagement_id = ?2",
                            engagement_id, [&](sqlite::Statement& s) { s.bind(1, now).bind(2, engagement_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target,
           "manifest engagement_state retry-cull reset (cleared outcome, reset recovery attempts): engagement=" +
               std::string(engagement_id));
  return {};
}

base::Result<void, ManifestError> record_terminal_cull_outcome(const Manifest& manifest, std::string_view engagement_id,
                                                               const CullOutcome& outcome) {
  // The outcome is turned into JSON before the database is touched, so a serialization failure
  // leaves the stored outcome unchanged.
  auto json = to_json_text(outcome);
  if (!json) return base::fail(ManifestError::Serialization{json.error()});
  const std::string now = now_text();
  // There is no condition on the state: this replaces any earlier outcome in whatever state the
  // engagement is. record_cull_outcome_while_finalizing is the variant for a writer that may have
  // been overtaken.
  auto updated = update_one(
      manifest.connection(), "UPDATE engagement_state SET cull_outcome = ?1, updated_at = ?2 WHERE engagement_id = ?3",
      engagement_id, [&](sqlite::Statement& s) { s.bind(1, *json).bind(2, now).bind(3, engagement_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest engagement_state terminal cull_outcome set: engagement=" +
                             std::string(engagement_id) + " -> " + *json);
  return {};
}

base::Result<bool, ManifestError> record_cull_outcome_while_finalizing(const Manifest& manifest,
                                                                      std::string_view engagement_id,
                                                                      const CullOutcome& outcome) {
  auto json = to_json_text(outcome);
  if (!json) return base::fail(ManifestError::Serialization{json.error()});
  const std::string now = now_text();
  // The state is tested by the UPDATE itself, leaving no gap in which another connection could
  // move the engagement on between a check and the write.
  auto changed = steps::changed_rows(
      manifest.connection(),
      "UPDATE engagement_state SET cull_outcome = ?1, updated_at = ?2 WHERE engagement_id = ?3 AND state = "
      "'finalizing'",
      [&](sqlite::Statement& s) { s.bind(1, *json).bind(2, now).bind(3, engagement_id); });
  if (!changed) return base::fail(std::move(changed).error());
  // False means that nothing was written, either because the state is no longer 'finalizing' or
  // because the row does not exist. An engagement already reset to 'collecting', for example, does
  // not receive the late outcome.
  if (*changed == 0) return false;
  LF_DEBUG(k_log_target, "manifest engagement_state terminal cull_outcome set: engagement=" +
                             std::string(engagement_id) + " -> " + *json);
  return true;
}

// Puts an engagement and its photos back to the point before the cull and returns how many photo
// rows were rewritten. A finalized engagement is refused.
base::Result<std::uint64_t, ManifestError> reset_cull_state_for_engagement(const Manifest& manifest,
                                                                           std::string_view engagement_id) {
  const sqlite::Connection& connection = manifest.connection();
  // The state check and both updates share one transaction. Once the SELECT has read, SQLite will
  // not let the later writes proceed on a state that another connection has changed meanwhile;
  // they fail instead.
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  const std::string now = now_text();

  auto select = connection.prepare("SELECT state FROM engagement_state WHERE engagement_id = ?1");
  if (!select) return base::fail(std::move(select).error());
  select->bind(1, engagement_id);
  auto row = select->step();
  if (!row) return base::fail(std::move(row).error());
  if (!*row) return base::fail(ManifestError::EngagementStateMissing{std::string(engagement_id)});
  auto stored = select->text(0);
  if (!stored) return base::fail(std::move(stored).error());
  // A stored state that cannot be parsed stops the reset before anything is written, so an unknown
  // state is never treated as one that may be reset.
  auto state = parse_engagement_state_kind(*stored);
  if (!state) return base::fail(std::move(state).error());
  if (*state == EngagementStateKind::Finalized)
    return base::fail(ManifestError::ResetStateForbidden{std::string(engagement_id), *stored});
  // The SELECT was stepped once and still stands on its row. Resetting it ends the read, which
  // would otherwise stay open past the commit, until the function returns.
  select->reset();

  // With the decision back at 'pending' and editor_rejected at NULL, neither condition of the
  // photo delete matches any more. Manual decisions are dropped too. The status and gallery
  // columns are not part of this reset.
  auto photos = connection.prepare(
      "UPDATE photos SET cull_score = NULL, cull_decision = 'pending', xmp_rating = NULL, face_signals_json = NULL, "
      "burst_index = NULL, manually_decided = 0, export_filename = NULL, editor_rejected = NULL, "
      "edited_thumbnail_path = NULL, edited_preview_path = NULL, updated_at = ?1 WHERE engagement_id = ?2");
  if (!photos) return base::fail(std::move(photos).error());
  photos->bind(1, now).bind(2, engagement_id);
  auto rewrote = photos->run();
  if (!rewrote) return base::fail(std::move(rewrote).error());
  // Must be read before the next UPDATE, which replaces the count: after 240 photos are rewritten
  // it says 240, but after the engagement row is updated it would say 1. An engagement without
  // photos gives 0 and is still reset.
  const auto photo_count = static_cast<std::uint64_t>(connection.changes());

  // The publish state, its counter and the gallery id are left out, so a cull reset does not
  // forget what was published.
  auto reset = update_one(connection,
                          "UPDATE engagement_state SET state = 'collecting', cull_outcome = NULL, cull_reviewed_at = "
                          "NULL, recovery_attempts = 0, updated_at = ?1 WHERE engagement_id = ?2",
                          engagement_id, [&](sqlite::Statement& s) { s.bind(1, now).bind(2, engagement_id); });
  if (!reset) return base::fail(std::move(reset).error());
  // Until this succeeds neither update is permanent, so the photo count is logged and returned
  // only afterwards.
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_INFO(k_log_target, "manifest: reset cull state for engagement=" + std::string(engagement_id) +
                            " (photos=" + std::to_string(photo_count) + ")");
  return photo_count;
}

base::Result<void, ManifestError> set_publish_state(const Manifest& manifest, std::string_view engagement_id,
                                                    std::optional<PublishStateKind> state) {
  const sqlite::Connection& connection = manifest.connection();
  const std::string now = now_text();
  // Setting a state leaves publish_recovery_attempts alone. A recovery that marks the engagement
  // as publishing again thus keeps its count: 2 attempts stay 2.
  if (state) {
    auto updated = update_one(
        connection, "UPDATE engagement_state SET publish_state = ?1, updated_at = ?2 WHERE engagement_id = ?3",
        engagement_id,
        [&](sqlite::Statement& s) { s.bind(1, to_text(*state)).bind(2, now).bind(3, engagement_id); });
    if (!updated) return updated;
    LF_DEBUG(k_log_target, "manifest publish_state update: engagement=" + std::string(engagement_id) + " -> Some(" +
                               std::string(debug_name(*state)) + ")");
    return {};
  }
  // No state means that publishing is over, so the counter is cleared in the same statement and
  // the next publish starts from 0.
  auto updated = update_one(connection,
                            "UPDATE engagement_state SET publish_state = NULL, publish_recovery_attempts = 0, "
                            "updated_at = ?1 WHERE engagement_id = ?2",
                            engagement_id, [&](sqlite::Statement& s) { s.bind(1, now).bind(2, engagement_id); });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest publish_state update: engagement=" + std::string(engagement_id) + " -> None");
  return {};
}

base::Result<void, ManifestError> reset_publish_recovery_attempts(const Manifest& manifest,
                                                                  std::string_view engagement_id) {
  const std::string now = now_text();
  // Clears the counter while keeping publish_state, so an engagement that is publishing stays in
  // list_publishing_engagements.
  return update_one(
      manifest.connection(),
      "UPDATE engagement_state SET publish_recovery_attempts = 0, updated_at = ?1 WHERE engagement_id = ?2",
      engagement_id, [&](sqlite::Statement& s) { s.bind(1, now).bind(2, engagement_id); });
}

base::Result<std::int64_t, ManifestError> increment_publish_recovery_attempts(const Manifest& manifest,
                                                                              std::string_view engagement_id) {
  // Shares the counting code with the cull side but has its own column, so failed publishes do not
  // use up cull recovery attempts.
  return increment(manifest.connection(), "publish_recovery_attempts", engagement_id);
}

base::Result<std::vector<std::pair<std::string, std::int64_t>>, ManifestError> list_publishing_engagements(
    const Manifest& manifest) {
  // Rows whose publish_state is NULL do not match. No ORDER BY is given, so callers must not rely
  // on the order of the list.
  auto statement = manifest.connection().prepare(
      "SELECT engagement_id, publish_recovery_attempts FROM engagement_state WHERE publish_state = 'publishing'");
  if (!statement) return base::fail(std::move(statement).error());
  std::vector<std::pair<std::string, std::int64_t>> out;
  // Each step gives a row, the end or an error. An error on a later row discards what was
  // collected, so callers get the full list or a failure; with no matches the list is empty.
  for (;;) {
    auto row = statement->step();
    if (!row) return base::fail(std::move(row).error());
    if (!*row) break;
    // Both columns have to be read before the next step moves the statement to another row.
    auto id = statement->text(0);
    if (!id) return base::fail(std::move(id).error());
    auto attempts = statement->integer(1);
    if (!attempts) return base::fail(std::move(attempts).error());
    out.emplace_back(std::move(id).value(), *attempts);
  }
  return out;
}

}  // namespace cache::manifest::engagement_state
