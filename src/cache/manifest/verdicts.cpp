/*
 * Stores the verdict on a photo, whether it comes from a cull run or from the photographer. The
 * cull path writes the values it is given and leaves manually_decided as it is, while the
 * photographer's path derives the rating from the decision and sets that mark. Operations that may
 * change more than one row do so in one transaction and return early on an error, before the
 * commit. Debug lines are logged only after the writes of that function have succeeded.
 */
#include "cache/manifest/verdicts.hpp"

#include "cache/manifest/debug_text.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/record_steps.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::verdicts {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::photos";

// The rating a verdict set by hand carries into the XMP sidecar.
std::optional<std::int64_t> manual_rating(CullDecision decision) {
  // An empty result is bound as NULL, so going back to pending or undecided clears an earlier
  // rating. The numbers must agree with the literals in k_mark_rejected and k_mark_kept, which
  // write the same ratings without calling this function.
  switch (decision) {
    case CullDecision::Kept: return 5;
    case CullDecision::Rejected: return -1;
    case CullDecision::Pending:
    case CullDecision::Undecided: return std::nullopt;
  }
  return std::nullopt;
}

// Both mark statements take the time as ?1 and the photo id as ?2, and their callers bind in that
// order.
constexpr std::string_view k_mark_rejected =
    "UPDATE photos SET cull_decision = 'rejected', xmp_rating = -1, manually_decided = 1, updated_at = ?1 "
    "WHERE id = ?2";
constexpr std::string_view k_mark_kept =
    "UPDATE photos SET cull_decision = 'kept', xmp_rating = 5, manually_decided = 1, updated_at = ?1 WHERE id = ?2";

struct BucketAndBurst {
  std::optional<std::string> student_id;
  std::optional<std::int64_t> burst_index;
};

// Three endings are kept apart: an error when the read fails, an empty optional when no such photo
// exists, and a value whose members may each be empty when the photo has no student or no burst.
base::Result<std::optional<BucketAndBurst>, ManifestError> read_bucket_and_burst(
    const sqlite::Connection& connection, std::string_view photo_id) {
  auto statement = connection.prepare("SELECT bucket_student_id, burst_index FROM photos WHERE id = ?1");
  if (!statement) return base::fail(std::move(statement).error());
  statement->bind(1, photo_id);
  auto row = statement->step();
  if (!row) return base::fail(std::move(row).error());
  if (!*row) return std::optional<BucketAndBurst>();
  auto student = statement->optional_text(0);
  if (!student) return base::fail(std::move(student).error());
  auto burst = statement->optional_integer(1);
  if (!burst) return base::fail(std::move(burst).error());
  return std::optional<BucketAndBurst>(BucketAndBurst{std::move(student).value(), *burst});
}

}  // namespace

// Absent values are written too: an empty score, rating or signals text replaces what the row held
// before.
base::Result<void, ManifestError> update_cull_verdict(const Manifest& manifest, std::string_view photo_id,
                                                      std::optional<double> cull_score, CullDecision decision,
                                                      std::optional<std::int64_t> xmp_rating,
                                                      const std::optional<std::string>& face_signals_json) {
  const std::string now = steps::now_text();
  auto updated = steps::update_photo(
      manifest.connection(),
      "UPDATE photos SET cull_score = ?1, cull_decision = ?2, xmp_rating = ?3, face_signals_json = ?4, "
      "updated_at = ?5 WHERE id = ?6",
      photo_id, [&](sqlite::Statement& s) {
        s.bind(1, cull_score).bind(2, to_text(decision)).bind(3, xmp_rating).bind(4, face_signals_json);
        s.bind(5, now).bind(6, photo_id);
      });
  if (!updated) return updated;
  LF_DEBUG(k_log_target, "manifest cull verdict: photo=" + std::string(photo_id) + " decision=" +
                             std::string(to_text(decision)) + " score=" + debug_optional(cull_score) +
                             " xmp=" + debug_optional(xmp_rating));
  return {};
}

base::Result<bool, ManifestError> update_cull_verdict_guarded(const Manifest& manifest, std::string_view photo_id,
                                                              std::optional<double> cull_score, CullDecision decision,
                                                              std::optional<std::int64_t> xmp_rating,
                                                              const std::optional<std::string>& face_signals_json,
                                                              const CullWriteGuard& guard) {
  // The write uses the same connection as the guard's transaction, so the check and the update
  // belong together. An error from the inner call comes back as an error, not as false.
  return write_guarded(manifest.connection(), guard, [&] {
    return update_cull_verdict(manifest, photo_id, cull_score, decision, xmp_rating, face_signals_json);
  });
}

base::Result<void, ManifestError> override_pick(const Manifest& manifest, std::string_view photo_id,
                                                CullDecision decision) {
  const sqlite::Connection& connection = manifest.connection();
  // Taken once, so the picked photo and the ones demoted with it carry the same update time.
  const std::string now = steps::now_text();
  // Any decision but kept changes one row with one statement, which is atomic by itself and needs
  // no transaction. Pending and undecided are marked as manually decided as well.
  if (decision != CullDecision::Kept) {
    auto updated = steps::update_photo(
        connection,
        "UPDATE photos SET cull_decision = ?1, xmp_rating = ?2, manually_decided = 1, updated_at = ?3 WHERE id = ?4",
        photo_id, [&](sqlite::Statement& s) {
          s.bind(1, to_text(decision)).bind(2, manual_rating(decision)).bind(3, now).bind(4, photo_id);
        });
    if (!updated) return updated;
    LF_DEBUG(k_log_target, "manifest override_pick: photo=" + std::string(photo_id) + " -> " +
                               std::string(to_text(decision)) + " (manually decided)");
    return {};
  }

  // A burst keeps one keeper per student: picking one demotes the others.
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  // Read inside the transaction, so that the demotion below works with the same student and burst
  // the photo has at that point.
  auto picked = read_bucket_and_burst(connection, photo_id);
  if (!picked) return base::fail(std::move(picked).error());
  if (!*picked) return base::fail(ManifestError::PhotoNotFound{std::string(photo_id)});
  std::uint64_t demoted = 0;
  // Without both values there is no group to demote in, and the bindings below dereference both.
  if ((*picked)->student_id && (*picked)->burst_index) {
    // Only rows that are kept now are changed. If A is kept and B pending in the burst of the
    // picked photo C, for the same student, A becomes rejected, B stays pending and the count is
    // 1. Finding nothing to demote is normal, so the row count is taken here instead of demanding
    // a match.
    auto changed = steps::changed_rows(
        connection,
        "UPDATE photos SET cull_decision = 'rejected', xmp_rating = -1, manually_decided = 1, updated_at = ?1 "
        "WHERE bucket_student_id = ?2 AND burst_index = ?3 AND id != ?4 AND cull_decision = 'kept'",
        [&](sqlite::Statement& s) {
          s.bind(1, now).bind(2, *(*picked)->student_id).bind(3, *(*picked)->burst_index).bind(4, photo_id);
        });
    if (!changed) return base::fail(std::move(changed).error());
    demoted = *changed;
  }
  // Runs even if the photo is already kept, which renews its time and marks it as manually
  // decided.
  auto kept = steps::update_photo(connection, k_mark_kept, photo_id,
                                  [&](sqlite::Statement& s) { s.bind(1, now).bind(2, photo_id); });
  if (!kept) return kept;
  // Until this succeeds neither the demotions nor the pick are final, so a failure here is
  // returned and no success is logged.
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_DEBUG(k_log_target, "manifest override_pick: photo=" + std::string(photo_id) + " -> kept (demoted " +
                             std::to_string(demoted) + " sibling keeper(s))");
  return {};
}

// Swaps two verdicts by id. Whether both photos belong to the same burst is not checked here, so
// the caller has to choose a matching pair. Other keepers of the burst stay as they are, unlike in
// override_pick.
base::Result<void, ManifestError> promote_burst_sibling(const Manifest& manifest, std::string_view keeper_id,
                                                        std::string_view sibling_id) {
  const sqlite::Connection& connection = manifest.connection();
  const std::string now = steps::now_text();
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  // The id is passed separately besides being bound, so a miss can be reported with the id of the
  // photo concerned.
  auto rejected = steps::update_photo(connection, k_mark_rejected, keeper_id,
                                      [&](sqlite::Statement& s) { s.bind(1, now).bind(2, keeper_id); });
  if (!rejected) return rejected;
  auto kept = steps::update_photo(connection, k_mark_kept, sibling_id,
                                  [&](sqlite::Statement& s) { s.bind(1, now).bind(2, sibling_id); });
  // Returning here leaves the keeper's rejection uncommitted, so a wrong sibling id doesn't cost
  // the burst its keeper.
  if (!kept) return kept;
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_DEBUG(k_log_target, "manifest promote_burst_sibling: keeper=" + std::string(keeper_id) +
                             " -> rejected, sibling=" + std::string(sibling_id) + " -> kept");
  return {};
}

}  // namespace cache::manifest::verdicts
