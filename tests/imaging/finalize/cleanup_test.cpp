/*
 * Runs the rejected-photo cleanup against real manifests and real files in a temporary folder;
 * only the trash and the test of whether a volume has one are replaced by fakes. A test opens an
 * engagement's manifest, adds photos that start out rejected, adjusts their rows by SQL and then
 * runs a cleanup. It checks the returned summary against the rows and files that remain. An
 * engagement must be opened before photos are added to it, because the add helper looks its
 * manifest up by name. The fixed file sizes let each expected byte count show which files were
 * removed.
 */
#include "imaging/finalize/cleanup.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <set>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using namespace imaging::finalize::cleanup;
using cache::manifest::IngestMode;
using Kind = PhotoOutcome::Kind;

// Moves files into a folder of its own, or refuses the paths it was told to.
class RecordingTrash final : public platform::Trash {
 public:
  // The bin must exist before the first move, since a rename does not create missing parent
  // folders.
  explicit RecordingTrash(fs::path bin) : bin_(std::move(bin)) { fs::create_directories(bin_); }
  base::Result<void, std::string> move_to_trash(const fs::path& path) override {
    // The refusal comes before anything is recorded or renamed, so a refused file stays where it
    // was and never appears in `moved`.
    if (refused.contains(path.string())) return base::fail(std::string("Permission denied"));
    moved.push_back(path.string());
    // The new name is the running count, "1" for the first file, so equal file names from
    // different folders cannot overwrite each other. This overload throws if the source is
    // missing.
    fs::rename(path, bin_ / std::to_string(moved.size()));
    return {};
  }
  // Matched on the exact path text, so a test must insert the same spelling that the photo's row
  // holds.
  std::set<std::string> refused;
  std::vector<std::string> moved;

 private:
  fs::path bin_;
};

// Answers from a fixed list of volumes.
class TableProbe final : public TrashCapabilityProbe {
 public:
  explicit TableProbe(std::set<std::string> not_recoverable) : not_recoverable_(std::move(not_recoverable)) {}
  // Only an exact path listed by the test is unrecoverable; parent folders and volumes are not
  // looked at.
  bool is_recoverable(const fs::path& path) const override { return !not_recoverable_.contains(path.string()); }

 private:
  std::set<std::string> not_recoverable_;
};

// The stream is a temporary that closes at the end of the statement, so the full size is on disk
// when the function returns.
void write_bytes(const fs::path& path, std::size_t size) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

class Cleanup : public testing::Test {
 protected:
  fs::path data() const { return dir_.path() / "data"; }
  fs::path manifest_path(const std::string& engagement = "eng-1") const {
    return data() / "sessions" / engagement / "manifest.sqlite";
  }
  // The reference stays valid while other engagements are opened, because a std::map does not move
  // its elements. Opening the same name twice hands back the first manifest, as emplace does not
  // replace an entry.
  const cache::manifest::Manifest& open(const std::string& engagement = "eng-1") {
    fs::create_directories(manifest_path(engagement).parent_path());
    auto opened = cache::manifest::Manifest::open(manifest_path(engagement));
    EXPECT_TRUE(opened);
    return manifests_.emplace(engagement, std::move(opened).value()).first->second;
  }
  // A rejected photo whose original (100 bytes), sidecar (10), thumbnail (3)
  // and preview (5) exist under the test's folder.
  void add(const std::string& id, IngestMode mode = IngestMode::Copy, const std::string& engagement = "eng-1",
           const std::string& original_folder = "cards") {
    const fs::path original = dir_.path() / original_folder / (id + ".cr3");
    write_bytes(original, 100);
    // replace_extension changes the path it is called on, hence the copy: `original` must keep its
    // .cr3 name for the row below.
    write_bytes(fs::path(original).replace_extension("xmp"), 10);
    write_bytes(thumb(id), 3);
    write_bytes(preview(id), 5);
    const cache::manifest::NewPhotoRow row{id,           engagement,     original.string(), thumb(id).string(),
                                           preview(id).string(), "2024-05-01T10:00:00Z", std::nullopt, "{}",
                                           std::nullopt, mode};
    // The `at` lookup throws when the engagement was never opened. The row is inserted without a
    // verdict, and the SQL update that follows makes it rejected.
    ASSERT_TRUE(cache::manifest::photos::insert_photo(manifests_.at(engagement), row));
    set(id, "cull_decision = 'rejected'", engagement);
  }
  // Both strings go into the SQL as they are, so callers put their own quotes around text values.
  void set(const std::string& id, const std::string& assignments, const std::string& engagement = "eng-1") const {
    test_support::execute_sql(manifest_path(engagement),
                              "UPDATE photos SET " + assignments + " WHERE id = '" + id + "';");
  }
  // The default condition "1" is true for every row. Only the manifest of eng-1 is counted.
  int rows(const std::string& condition = "1") const {
    return std::stoi(test_support::query_text(manifest_path(), "SELECT count(*) FROM photos WHERE " + condition));
  }
  // Thumbnails and previews are named by photo id alone, in folders that all engagements under the
  // data folder share.
  fs::path thumb(const std::string& id) const { return data() / "thumbnails" / (id + ".jpg"); }
  fs::path preview(const std::string& id) const { return data() / "previews" / (id + ".jpg"); }
  fs::path original(const std::string& id, const std::string& folder = "cards") const {
    return dir_.path() / folder / (id + ".cr3");
  }
  // The derivatives held elsewhere are asked for on each call, so the manifests of other
  // engagements have to be in place before it.
  CleanupTools tools(const TrashCapabilityProbe& probe, const std::string& engagement = "eng-1") {
    return CleanupTools{trash_, probe, derivatives_held_elsewhere(data(), engagement)};
  }

  // Declared first because the trash bin's path is built from it. Members are destroyed in reverse
  // order, so the manifests close before the folder object goes.
  test_support::TempDir dir_;
  RecordingTrash trash_{dir_.path() / "bin"};
  // With an empty list, every path counts as recoverable.
  TableProbe recoverable_{{}};
  std::map<std::string, cache::manifest::Manifest> manifests_;
};

// Allows lookup by id at the cost of the summary's order; if an id occurred twice, the later
// outcome would win.
std::map<std::string, PhotoOutcome> outcomes(const CleanupSummary& summary) {
  std::map<std::string, PhotoOutcome> out;
  for (const auto& [id, outcome] : summary.per_photo) out[id] = outcome;
  return out;
}

TEST_F(Cleanup, EachPhotoEndsByItsOwnershipPublicationAndTrash) {
  const test_support::ScopedEnv guard("LUMENFOLD_FIXTURES_GUARD", "");
  const auto& m = open();
  add("copy");
  add("ref", IngestMode::Reference);
  add("published", IngestMode::Copy);
  set("published", "uploaded_at = '2024-05-02T00:00:00Z'");
  add("fixture", IngestMode::Copy, "eng-1", "fixtures");
  add("fixture-ref", IngestMode::Reference, "eng-1", "fixtures");
  add("gone");
  fs::remove(original("gone"));
  add("refused");
  trash_.refused.insert(original("refused").string());
  add("kept");
  set("kept", "cull_decision = 'kept'");

  const auto summary = run_cleanup_with_probe(m, "eng-1", OriginalsPolicy::KeepOriginals, tools(recoverable_));
  ASSERT_TRUE(summary);
  const auto by_id = outcomes(*summary);
  const auto outcome = [&](Kind kind, std::uint64_t bytes, std::string path = "", std::string reason = "") {
    return PhotoOutcome{kind, bytes, std::move(path), std::move(reason)};
  };
  // All four files went: 100 + 10 + 3 + 5 = 118 bytes.
  EXPECT_EQ(by_id.at("copy"), outcome(Kind::Deleted, 118));
  // A referenced original and its sidecar stay under KeepOriginals, so only the thumbnail and
  // preview count: 3 + 5 = 8.
  EXPECT_EQ(by_id.at("ref"), outcome(Kind::KeptOriginal, 8));
  EXPECT_EQ(by_id.at("published"), outcome(Kind::PublishedGallery, 0, original("published").string()));
  EXPECT_EQ(by_id.at("fixture"), outcome(Kind::ProtectedFixture, 0, original("fixture", "fixtures").string()));
  // The fixtures folder protects the copied photo above but makes no difference here, because a
  // referenced original is not to be trashed under this policy anyway.
  EXPECT_EQ(by_id.at("fixture-ref"), outcome(Kind::KeptOriginal, 8));
  // An original that is already missing does not stop the cleanup; the other three files give 10 +
  // 3 + 5 = 18.
  EXPECT_EQ(by_id.at("gone"), outcome(Kind::Deleted, 18));
  EXPECT_EQ(by_id.at("refused"),
            outcome(Kind::TrashFailed, 0, original("refused").string(), "Permission denied"));
  EXPECT_FALSE(by_id.contains("kept"));

  // Eight photos were added and one was set to kept. The five counters below split the seven
  // between them: 2 + 2 + 1 + 1 + 1.
  EXPECT_EQ(summary->total_rejected, 7U);
  // Rows go for both the deleted and the kept-original outcomes, 2 + 2; the other three photos
  // keep theirs.
  EXPECT_EQ(summary->manifest_rows_deleted, 4U);
  EXPECT_EQ(summary->bytes_recovered, 118U + 8 + 8 + 18);
  EXPECT_EQ(summary->deleted_count, 2U);
  EXPECT_EQ(summary->kept_original_count, 2U);
  EXPECT_EQ(summary->protected_fixture_count, 1U);
  EXPECT_EQ(summary->published_skipped_count, 1U);
  EXPECT_EQ(summary->trash_failed_count, 1U);

  // What stayed: the rows and files of the photos not removed, the
  // photographer's own originals, and nothing of the refused photo moved.
  EXPECT_EQ(rows(), 4);
  EXPECT_EQ(rows("id IN ('published', 'fixture', 'refused', 'kept')"), 4);
  for (const auto& id : {"published", "refused"})
    EXPECT_TRUE(fs::exists(original(id)) && fs::exists(thumb(id)) && fs::exists(preview(id))) << id;
  EXPECT_TRUE(fs::exists(original("ref")) && fs::exists(fs::path(original("ref")).replace_extension("xmp")));
  EXPECT_FALSE(fs::exists(thumb("ref")) || fs::exists(preview("ref")));
  EXPECT_FALSE(fs::exists(original("copy")) || fs::exists(fs::path(original("copy")).replace_extension("xmp")));
}

// The comparison is on text because key order is part of what is checked, and ordered_json keeps
// insertion order where plain json sorts its keys. The counters stay 0 despite two listed
// outcomes, so writing the summary does not derive them. Each kind writes only its own fields:
// bytes for a deletion, path and reason for a trash failure.
TEST_F(Cleanup, SummaryTextKeepsItsKeyOrder) {
  CleanupSummary summary;
  summary.total_rejected = 2;
  summary.per_photo = {{"a", PhotoOutcome{Kind::Deleted, 7, "", ""}},
                       {"b", PhotoOutcome{Kind::TrashFailed, 0, "/x/b.cr3", "busy"}}};
  EXPECT_EQ(nlohmann::ordered_json(summary).dump(),
            R"({"totalRejected":2,"manifestRowsDeleted":0,"bytesRecovered":0,"deletedCount":0,)"
            R"("keptOriginalCount":0,"sourceUnreachableCount":0,"protectedFixtureCount":0,)"
            R"("publishedSkippedCount":0,"trashFailedCount":0,"perPhoto":[["a",{"kind":"deleted",)"
            R"("bytes_recovered":7}],["b",{"kind":"trashFailed","path":"/x/b.cr3","reason":"busy"}]],)"
            R"("seedDryRun":false})");
  // Plain unsigned addition would wrap round to 3 here; the sum stops at the maximum instead.
  EXPECT_EQ(saturating_add(std::numeric_limits<std::uint64_t>::max() - 1, 5), std::numeric_limits<std::uint64_t>::max());
}

// Three runs over the same photos: one refused for a missing source, one refused for a volume
// without a usable trash, and one that passes. The first two must leave rows and files untouched,
// or the third could not find everything still there.
TEST_F(Cleanup, PreflightRefusesBeforeAnythingChanges) {
  const auto& m = open();
  add("copy");
  add("ref", IngestMode::Reference, "eng-1", "card");
  add("ref-gone", IngestMode::Reference, "eng-1", "unplugged");
  // The whole folder goes, not just the file, which is how an unmounted source looks to the
  // cleanup.
  fs::remove_all(dir_.path() / "unplugged");
  add("published-gone", IngestMode::Reference, "eng-1", "unplugged2");
  set("published-gone", "gallery_photo_id = 'g-1'");
  fs::remove_all(dir_.path() / "unplugged2");

  auto refused = run_cleanup_with_probe(m, "eng-1", OriginalsPolicy::AlsoTrashOriginals, tools(recoverable_));
  ASSERT_FALSE(refused);
  const auto error = to_command_error(refused.error());
  EXPECT_EQ(error.code, errors::CommandErrorCode::SourceUnmounted);
  // The published photo's folder is missing too, but it is not named: a published photo is
  // skipped, so its source does not matter.
  EXPECT_EQ(error.paths, std::vector<std::string>{original("ref-gone", "unplugged").string()});
  EXPECT_EQ(refused.error().message(), "cannot trash originals: source volume(s) unmounted: [\"" +
                                           original("ref-gone", "unplugged").string() + "\"]");

  set("ref-gone", "cull_decision = 'kept'");
  // With the missing photo no longer rejected, the source check passes and the run gets as far as
  // the trash check.
  const TableProbe fat({original("ref", "card").string()});
  refused = run_cleanup_with_probe(m, "eng-1", OriginalsPolicy::AlsoTrashOriginals, tools(fat));
  ASSERT_FALSE(refused);
  EXPECT_EQ(to_command_error(refused.error()).code, errors::CommandErrorCode::TrashNotRecoverable);
  EXPECT_EQ(refused.error().message(), "cannot trash originals: [\"" + original("ref", "card").string() +
                                           "\"] live on a volume with no recoverable Trash — delete them manually "
                                           "or move them to an internal drive first");
  EXPECT_EQ(rows(), 4);
  EXPECT_TRUE(trash_.moved.empty());

  const auto passed = run_cleanup_with_probe(m, "eng-1", OriginalsPolicy::AlsoTrashOriginals, tools(recoverable_));
  ASSERT_TRUE(passed);
  // This policy trashes a referenced original as well, so the count is the full 118 and not 8.
  EXPECT_EQ(outcomes(*passed).at("ref"), (PhotoOutcome{Kind::Deleted, 118, "", ""}));
  EXPECT_FALSE(fs::exists(original("ref", "card")));
}

// Calls the per-photo step directly, since a full run would already be refused by the preflight. A
// missing folder on a referenced photo keeps the row, unlike the copied photo above whose file
// alone was gone and which counted as deleted.
TEST_F(Cleanup, AReferencePhotoWhoseFolderVanishedAfterThePreflightIsUnreachable) {
  const auto& m = open();
  add("ref", IngestMode::Reference, "eng-1", "card");
  fs::remove_all(dir_.path() / "card");
  CleanupSummary summary;
  const auto listed = cache::manifest::photos::list_by_engagement(m, "eng-1");
  ASSERT_TRUE(listed);
  ASSERT_TRUE(process_rejected_photo(m, "eng-1", listed->at(0), OriginalsPolicy::AlsoTrashOriginals, false,
                                     std::nullopt, summary, tools(recoverable_)));
  EXPECT_EQ(summary.source_unreachable_count, 1U);
  EXPECT_EQ(summary.per_photo.at(0).second.kind, Kind::SourceUnreachable);
  EXPECT_EQ(rows(), 1);
}

// The listing still says rejected while the manifest now says kept. The step has to go by the
// manifest's present row, and it succeeds without recording an outcome.
TEST_F(Cleanup, APhotoDecidedAgainSinceTheListingIsLeftAlone) {
  const auto& m = open();
  add("p");
  const auto listed = cache::manifest::photos::list_by_engagement(m, "eng-1");
  ASSERT_TRUE(listed);
  set("p", "cull_decision = 'kept'");
  CleanupSummary summary;
  ASSERT_TRUE(process_rejected_photo(m, "eng-1", listed->at(0), OriginalsPolicy::KeepOriginals, false, std::nullopt,
                                     summary, tools(recoverable_)));
  EXPECT_TRUE(summary.per_photo.empty());
  EXPECT_EQ(summary.manifest_rows_deleted, 0U);
  EXPECT_TRUE(fs::exists(original("p")) && fs::exists(thumb("p")));
}

TEST_F(Cleanup, TheCorpusEngagementOnlyLosesRows) {
  const std::string corpus(k_corpus_engagement_id);
  const auto& m = open(corpus);
  add("a", IngestMode::Copy, corpus);
  add("b", IngestMode::Reference, corpus);
  set("b", "gallery_photo_id = 'g-1'", corpus);
  // For an ordinary engagement these paths would make the preflight refuse this policy. That the
  // run succeeds shows the trash check does not apply to the corpus.
  const TableProbe nothing_recoverable({original("a").string(), original("b").string()});
  // The first pass takes the cull-rejected photos a and b, the second the editor-rejected c, so
  // both entry points are covered.
  for (const bool editor : {false, true}) {
    if (editor) {
      add("c", IngestMode::Copy, corpus);
      set("c", "cull_decision = 'kept', editor_rejected = 1", corpus);
    }
    const auto summary =
        editor ? run_editor_rejected_cleanup_with_probe(m, corpus, OriginalsPolicy::AlsoTrashOriginals,
                                                        data() / "gallery-src" / corpus, tools(nothing_recoverable, corpus))
               : run_cleanup_with_probe(m, corpus, OriginalsPolicy::AlsoTrashOriginals, tools(nothing_recoverable, corpus));
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->seed_dry_run);
    // The published photo b loses its row like a does, giving 2; by the second pass only c is left
    // to remove.
    EXPECT_EQ(summary->manifest_rows_deleted, editor ? 1U : 2U);
    EXPECT_EQ(summary->kept_original_count, summary->total_rejected);
    for (const auto& [id, outcome] : summary->per_photo) EXPECT_EQ(outcome, (PhotoOutcome{Kind::KeptOriginal, 0, "", ""}));
  }
  EXPECT_TRUE(trash_.moved.empty());
  EXPECT_TRUE(fs::exists(original("a")) && fs::exists(thumb("a")) && fs::exists(original("c")));

  // One letter in another case is an ordinary engagement.
  std::string other = corpus;
  other[0] = 'C';
  const auto& o = open(other);
  add("d", IngestMode::Copy, other);
  const auto summary = run_cleanup_with_probe(o, other, OriginalsPolicy::KeepOriginals, tools(recoverable_, other));
  ASSERT_TRUE(summary);
  EXPECT_FALSE(summary->seed_dry_run);
  EXPECT_EQ(summary->deleted_count, 1U);
}

// This entry point selects by the editor's rejection and not the cull's: the edited photo was kept
// by the cull, and the cull-rejected one must survive.
TEST_F(Cleanup, EditorRejectedPhotosGoWithTheirGallerySource) {
  const auto& m = open();
  add("edited");
  set("edited", "cull_decision = 'kept', editor_rejected = 1");
  add("cull-rejected");
  const fs::path gallery = data() / "gallery-src" / "eng-1";
  write_bytes(gallery / "edited.jpg", 1000);
  const auto summary =
      run_editor_rejected_cleanup_with_probe(m, "eng-1", OriginalsPolicy::KeepOriginals, gallery, tools(recoverable_));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->total_rejected, 1U);
  // The gallery source adds its 1000 bytes to the usual 118.
  EXPECT_EQ(outcomes(*summary).at("edited"), (PhotoOutcome{Kind::Deleted, 1118, "", ""}));
  EXPECT_FALSE(fs::exists(gallery / "edited.jpg"));
  EXPECT_EQ(rows("id = 'cull-rejected'"), 1);
}

TEST_F(Cleanup, ThumbnailsAnotherEngagementStillHoldsStay) {
  const auto& m = open();
  add("p");
  add("q");
  // Engagement eng-2 imported the same photo p: its rows name p's files.
  const auto& other = open("eng-2");
  // Photo id and original both differ from p's, so the thumbnail and preview paths are the only
  // link between the two rows.
  const cache::manifest::NewPhotoRow shared{"p2",          "eng-2", "/elsewhere/p.cr3", thumb("p").string(),
                                            preview("p").string(), "2024-05-01T10:00:00Z", std::nullopt, "{}",
                                            std::nullopt, IngestMode::Copy};
  ASSERT_TRUE(cache::manifest::photos::insert_photo(other, shared));

  const auto summary = run_cleanup_with_probe(m, "eng-1", OriginalsPolicy::KeepOriginals, tools(recoverable_));
  ASSERT_TRUE(summary);
  // The original and sidecar went, 100 + 10 = 110; the thumbnail and preview are still named by
  // eng-2.
  EXPECT_EQ(outcomes(*summary).at("p"), (PhotoOutcome{Kind::Deleted, 110, "", ""}));
  EXPECT_EQ(outcomes(*summary).at("q"), (PhotoOutcome{Kind::Deleted, 118, "", ""}));
  EXPECT_TRUE(fs::exists(thumb("p")) && fs::exists(preview("p")));
  EXPECT_FALSE(fs::exists(thumb("q")));
}

// When a manifest cannot be read, there is no telling which thumbnails it names, so all are
// treated as held. The cleanup itself still succeeds and removes the original and sidecar, 110
// bytes.
TEST_F(Cleanup, AnUnreadableManifestElsewhereKeepsEveryThumbnail) {
  const auto& m = open();
  add("p");
  fs::create_directories(manifest_path("eng-3").parent_path());
  test_support::write_not_a_database(manifest_path("eng-3"));
  const auto summary = run_cleanup_with_probe(m, "eng-1", OriginalsPolicy::KeepOriginals, tools(recoverable_));
  ASSERT_TRUE(summary);
  EXPECT_EQ(outcomes(*summary).at("p"), (PhotoOutcome{Kind::Deleted, 110, "", ""}));
  EXPECT_TRUE(fs::exists(thumb("p")) && fs::exists(preview("p")));
}

TEST(CleanupArguments, ThePolicyReadsAsTextOrAsASingleKeyObject) {
  using Reader = lib::ArgReader<OriginalsPolicy>;
  EXPECT_EQ(Reader::read(lib::Json("keepOriginals")).value(), OriginalsPolicy::KeepOriginals);
  EXPECT_EQ(Reader::read(lib::Json::parse(R"({"alsoTrashOriginals":null})")).value(),
            OriginalsPolicy::AlsoTrashOriginals);
  // In turn: wrong letter case, a key whose value is not null, an object with no key, and a value
  // that is neither text nor object.
  for (const char* bad : {R"("KeepOriginals")", R"({"keepOriginals":1})", R"({})", "3"})
    EXPECT_FALSE(Reader::read(lib::Json::parse(bad))) << bad;
}

}  // namespace
