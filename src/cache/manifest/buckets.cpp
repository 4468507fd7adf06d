/*
 * Writes cull verdicts and bucket changes to the photos table, and lists the columns a bucketing
 * pass reads. The multi-row operations take one time stamp, open a transaction, run their updates
 * and commit last; an early return on an error leaves the transaction uncommitted, so none of the
 * call's rows stay changed. Single assignments go through BucketAssignmentWriter, which keeps one
 * prepared statement and opens no transaction. SQLite's count of changed rows tells a missing
 * photo from a successful write.
 */
#include "cache/manifest/buckets.hpp"

#include "cache/manifest/debug_text.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/record_steps.hpp"
#include "cache/sqlite/statement.hpp"
#include "cache/sqlite/transaction.hpp"
#include "logging/log.hpp"

namespace cache::manifest::buckets {

namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::cache::manifest::buckets";
// Sets only the bucket columns and the time stamp, so the cull columns keep their values. The
// parameter numbers must match the binds in BucketAssignmentWriter::write.
constexpr std::string_view k_update_bucket_sql =
    "UPDATE photos SET bucket_student_id = ?1, bucket_confidence = ?2, updated_at = ?3 WHERE id = ?4";

}  // namespace

namespace {

// Every verdict, then every burst write, in the caller's transaction.
base::Result<void, ManifestError> write_bucket_rows(const sqlite::Connection& connection,
                                                    const std::vector<CullVerdictRow>& verdicts,
                                                    const std::vector<BurstWrite>& bursts) {
  // Taken once, so the verdict and burst rows of one call carry the same updated_at.
  const std::string now = steps::now_text();
  {
    // A whole bucket shares one prepared statement and one commit.
    auto statement = connection.prepare(
        "UPDATE photos SET cull_score = ?1, cull_decision = ?2, xmp_rating = ?3, face_signals_json = ?4, "
        "updated_at = ?5 WHERE id = ?6");
    if (!statement) return base::fail(std::move(statement).error());
    for (const auto& verdict : verdicts) {
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so each
      // round starts with a reset.
      statement->reset();
      auto changed = steps::changed_rows(*statement, connection, [&](sqlite::Statement& s) {
        s.bind(1, verdict.cull_score).bind(2, to_text(verdict.cull_decision)).bind(3, verdict.xmp_rating);
        s.bind(4, verdict.face_signals_json).bind(5, now).bind(6, verdict.photo_id);
      });
      if (!changed) return base::fail(std::move(changed).error());
      // SQLite counts a matched row as changed even when the values are the same, so zero means
      // that no photo has this id. The error makes the caller drop the verdicts already written.
      if (*changed == 0) return base::fail(ManifestError::PhotoNotFound{verdict.photo_id});
    }
  }
  // With no bursts the second statement is not even prepared.
  if (!bursts.empty()) {
    auto statement = connection.prepare("UPDATE photos SET burst_index = ?1, updated_at = ?2 WHERE id = ?3");
    if (!statement) return base::fail(std::move(statement).error());
    for (const auto& burst : bursts) {
      statement->reset();
      // A burst write for a photo that is gone changes nothing and is not an error.
      auto changed = steps::changed_rows(*statement, connection, [&](sqlite::Statement& s) {
        s.bind(1, burst.burst_index).bind(2, now).bind(3, burst.photo_id);
      });
      if (!changed) return base::fail(std::move(changed).error());
    }
  }
  return {};
}

}  // namespace

base::Result<void, ManifestError> write_bucket_verdicts_atomic(const Manifest& manifest,
                                                               const std::vector<CullVerdictRow>& verdicts,
                                                               const std::vector<BurstWrite>& bursts) {
  const sqlite::Connection& connection = manifest.connection();
  // A deferred transaction takes SQLite's write lock at the first UPDATE, not here.
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  // Returning before commit abandons the transaction, including verdicts written before the
  // failing row.
  if (auto written = write_bucket_rows(connection, verdicts, bursts); !written) return written;
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  return {};
}

base::Result<bool, ManifestError> write_bucket_verdicts_guarded(const Manifest& manifest,
                                                                const std::vector<CullVerdictRow>& verdicts,
                                                                const std::vector<BurstWrite>& bursts,
                                                                const CullWriteGuard& guard) {
  const sqlite::Connection& connection = manifest.connection();
  // The row writes go in as a callback, to run only if the guard agrees. Both entry points share
  // write_bucket_rows, so they treat missing photos alike; the transaction belongs to
  // write_guarded, which is why none is opened here.
  return write_guarded(connection, guard, [&] { return write_bucket_rows(connection, verdicts, bursts); });
}

base::Result<void, ManifestError> update_bucket_assignment(const Manifest& manifest, std::string_view photo_id,
                                                           const std::optional<std::string>& student_id,
                                                           BucketConfidence confidence) {
  // A writer made for a single write, so one photo and a long run of photos follow the same SQL,
  // error and logging path.
  auto writer = BucketAssignmentWriter::prepare(manifest);
  if (!writer) return base::fail(std::move(writer).error());
  return writer->write(photo_id, student_id, confidence);
}

base::Result<BucketAssignmentWriter, ManifestError> BucketAssignmentWriter::prepare(const Manifest& manifest) {
  auto statement = manifest.connection().prepare(k_update_bucket_sql);
  if (!statement) return base::fail(ManifestError(std::move(statement).error()));
  // The writer keeps a pointer to the manifest and a statement prepared on its connection, so the
  // manifest must outlive it and stay at the same address.
  return BucketAssignmentWriter(manifest, std::move(statement).value());
}

base::Result<void, ManifestError> BucketAssignmentWriter::write(std::string_view photo_id,
                                                               const std::optional<std::string>& student_id,
                                                               BucketConfidence confidence) {
  const std::string now = steps::now_text();
  // Resetting before the write, not after it, readies the statement whether the previous write
  // succeeded or failed.
  statement_.reset();
  auto changed = steps::changed_rows(statement_, manifest_->connection(), [&](sqlite::Statement& s) {
    s.bind(1, student_id).bind(2, to_text(confidence)).bind(3, now).bind(4, photo_id);
  });
  if (!changed) return base::fail(ManifestError(std::move(changed).error()));
  // No matching row is an error here, and the writer can still be used for the next photo.
  if (*changed == 0) return base::fail(ManifestError::PhotoNotFound{std::string(photo_id)});
  LF_DEBUG(k_log_target, "manifest bucket update: photo=" + std::string(photo_id) + " confidence=" +
                             std::string(to_text(confidence)) + " student=" + debug_optional(student_id));
  return {};
}

// Builds from a loaded row the same fields that list_bucketing_candidates reads by query; a change
// to one needs the same change in the other.
BucketingCandidate bucketing_candidate(const PhotoRow& photo) {
  return {photo.id, photo.capture_time, photo.camera_offset_id, photo.gallery_photo_id.has_value(),
          photo.bucket_confidence};
}

base::Result<std::vector<BucketingCandidate>, ManifestError> list_bucketing_candidates(
    const Manifest& manifest, std::string_view engagement_id) {
  // The reads below go by column position, 0 to 4, so the order of this list matters. The IS NOT
  // NULL test yields 0 or 1, read as the published flag.
  auto statement = manifest.connection().prepare(
      "SELECT id, capture_time, camera_offset_id, gallery_photo_id IS NOT NULL, bucket_confidence FROM photos "
      "WHERE engagement_id = ?1 ORDER BY capture_time ASC");
  if (!statement) return base::fail(ManifestError(std::move(statement).error()));
  statement->bind(1, engagement_id);
  std::vector<BucketingCandidate> out;
  for (;;) {
    auto row = statement->step();
    if (!row) return base::fail(ManifestError(std::move(row).error()));
    // The end of the rows is the only successful way out; an engagement without photos returns an
    // empty list.
    if (!*row) return out;
    BucketingCandidate c;
    auto id = statement->text(0);
    auto capture = statement->text(1);
    auto body = statement->optional_text(2);
    auto published = statement->flag(3);
    // This is a view of the statement's current row, so it is parsed before the next step() moves
    // on.
    auto confidence = statement->optional_text_view(4);
    if (!id) return base::fail(ManifestError(std::move(id).error()));
    if (!capture) return base::fail(ManifestError(std::move(capture).error()));
    if (!body) return base::fail(ManifestError(std::move(body).error()));
    if (!published) return base::fail(ManifestError(std::move(published).error()));
    if (!confidence) return base::fail(ManifestError(std::move(confidence).error()));
    c.id = std::move(id).value();
    c.capture_time = std::move(capture).value();
    c.camera_offset_id = std::move(body).value();
    c.published = published.value();
    // A NULL leaves the confidence empty, while text that does not parse fails the whole listing;
    // no partial list is returned.
    if (confidence.value()) {
      auto parsed = parse_bucket_confidence(*confidence.value());
      if (!parsed) return base::fail(std::move(parsed).error());
      c.bucket_confidence = parsed.value();
    }
    out.push_back(std::move(c));
  }
}

// One UPDATE changes the bucket and clears the score, rating, burst, cluster and face signals
// together, so no reader can see the new bucket with the old verdict. With no student the photo
// ends up in no bucket but is still marked as a manual override.
base::Result<void, ManifestError> manual_rebucket_photo(const Manifest& manifest, std::string_view photo_id,
                                                        const std::optional<std::string>& student_id) {
  const sqlite::Connection& connection = manifest.connection();
  const std::string now = steps::now_text();
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  // The verdict was made within the old bucket, so it no longer holds.
  auto updated = steps::update_photo(
      connection,
      "UPDATE photos SET bucket_student_id = ?1, bucket_confidence = ?2, cull_score = NULL, "
      "cull_decision = 'pending', xmp_rating = NULL, burst_index = NULL, cluster_id = NULL, "
      "face_signals_json = NULL, updated_at = ?3 WHERE id = ?4",
      photo_id, [&](sqlite::Statement& s) {
        s.bind(1, student_id).bind(2, to_text(BucketConfidence::ManualOverride)).bind(3, now).bind(4, photo_id);
      });
  // Leaves before the commit and the log line, so a move that failed is not logged as done.
  if (!updated) return updated;
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_DEBUG(k_log_target, "manifest manual rebucket: photo=" + std::string(photo_id) +
                             " student=" + debug_optional(student_id) + " (verdict invalidated \xE2\x86\x92 pending)");
  return {};
}

base::Result<void, ManifestError> unassign_photos_keep_verdict(const Manifest& manifest,
                                                               const std::vector<std::string>& photo_ids) {
  const sqlite::Connection& connection = manifest.connection();
  const std::string now = steps::now_text();
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  // The updates run one at a time inside the transaction. An id listed twice is simply written
  // twice with the same values, and an empty list commits without changing a row.
  for (const auto& id : photo_ids) {
    // With no student, manual_override keeps automatic bucketing from
    // putting the photo back.
    auto updated = steps::update_photo(
        connection,
        "UPDATE photos SET bucket_student_id = NULL, bucket_confidence = ?1, updated_at = ?2 WHERE id = ?3", id,
        [&](sqlite::Statement& s) { s.bind(1, to_text(BucketConfidence::ManualOverride)).bind(2, now).bind(3, id); });
    // One failing id ends the loop and abandons the updates made for the ids before it.
    if (!updated) return updated;
  }
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  // This is the length of the list passed in, so repeated ids are counted again.
  LF_DEBUG(k_log_target, "manifest unassign (verdict kept): count=" + std::to_string(photo_ids.size()));
  return {};
}

// Each entry is matched on engagement and gallery photo id together, so unpublished photos, whose
// gallery id is NULL, are not touched. The current confidence is not tested: a manual override
// gives way when the gallery names a different student, but stays when the student is the same.
base::Result<std::uint64_t, ManifestError> apply_cloud_student_assignments(
    const Manifest& manifest, std::string_view engagement_id,
    const std::vector<cache::manifest::CloudStudentAssignment>& entries) {
  const sqlite::Connection& connection = manifest.connection();
  const std::string now = steps::now_text();
  auto transaction = sqlite::Transaction::begin(connection, sqlite::Transaction::Mode::Deferred);
  if (!transaction) return base::fail(std::move(transaction).error());
  std::uint64_t total = 0;
  for (const auto& entry : entries) {
    // An entry without a student clears the bucket and marks the photo unassigned; one with a
    // student counts as high confidence.
    const BucketConfidence confidence = entry.student_id ? BucketConfidence::High : BucketConfidence::Unassigned;
    // IS NOT treats two NULLs as equal: a row already holding the entry's
    // student (or none, when the entry has none) keeps its burst.
    auto changed = steps::changed_rows(
        connection,
        "UPDATE photos SET bucket_student_id = ?1, bucket_confidence = ?2, burst_index = NULL, updated_at = ?3 "
        "WHERE engagement_id = ?4 AND gallery_photo_id = ?5 AND bucket_student_id IS NOT ?1",
        [&](sqlite::Statement& s) {
          // The student is bound once but used twice, as the new value and in the comparison. With
          // a plain <> a photo without a student would compare as NULL and be skipped; IS NOT lets
          // it receive its first student.
          s.bind(1, entry.student_id).bind(2, to_text(confidence)).bind(3, now);
          s.bind(4, engagement_id).bind(5, entry.cloud_photo_id);
        });
    if (!changed) return base::fail(std::move(changed).error());
    // An entry may add zero, for an unknown photo or an unchanged student, and that is no error.
    // Three entries of which one is unknown and one already matches give a total of 1, if the
    // third changes one row.
    total += *changed;
  }
  // The total is returned only after the commit succeeds, so it does not report rows that were
  // undone.
  auto committed = transaction->commit();
  if (!committed) return base::fail(std::move(committed).error());
  LF_DEBUG(k_log_target, "manifest cloud student adoption: engagement=" + std::string(engagement_id) +
                             " entries=" + std::to_string(entries.size()) + " changed=" + std::to_string(total));
  return total;
}

}  // namespace cache::manifest::buckets
