// The built corpus tools run as a developer runs them: their command lines,
// exact output and exit statuses, and a corpus assembled from an export,
// seeded into a data folder, listed through the harness and reset.
#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/uuid.hpp"
#include "cache/manifest/manifest.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "support/camera_fixtures.hpp"
#include "support/file_text.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
using test_support::write_text;
namespace fs = std::filesystem;
namespace camera = test_support::camera;
using test_support::shell_quoted;

// Paths set by the build. They have to be absolute, since run() changes into a temp directory
// before it starts the program.
const std::string k_assembler = LF_MANIFEST_ASSEMBLER_PATH;
const std::string k_seeder = LF_ENGAGEMENT_SEEDER_PATH;
const std::string k_resetter = LF_CULL_RESETTER_PATH;
// The id that the seeder and the resetter use when none is given, as their usage texts say. Tests
// that leave out --engagement-id therefore look for their results under it.
const std::string k_engagement = "c0420002-0000-4000-8000-000000000002";
// The student id of a kid without its last two characters. The tests append the kid's number:
// kid_01 belongs to the id ending in 01.
const std::string k_student = "c0421000-0000-4000-8000-0000000000";
// The header has no line feed at its end. Callers add one before the first row, and the test of
// the empty corpus writes the header bare on purpose.
const std::string k_header =
    "original_filename,new_path,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
    "sibling_group_id";

// Filled by position in run(), in the order out, err, status. The status stands last here, so the
// braces there depend on this order.
struct ToolRun {
  std::string out;
  std::string err;
  int status = -1;
};

// Runs `program` with `args` in `cwd`, after `env` (shell assignments or
// "env -u NAME" words, may be empty).
ToolRun run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
            const std::string& env = "") {
  // Standard error goes to a folder of its own and not to cwd, so a test can check that a tool
  // left its working directory empty.
  test_support::TempDir files;
  // The words in env stand directly before the program, where the shell takes assignments as
  // settings for that one command. An empty env leaves just an additional space.
  std::string line = "cd " + shell_quoted(cwd.string()) + " && " + env + " " + shell_quoted(program);
  for (const auto& a : args) line += " " + shell_quoted(a);
  line += " 2>" + shell_quoted((files / "err").string());
  const auto shell = test_support::run_shell(line);
  // Reads the bytes unchanged, including invalid UTF-8 and line feeds. The result is built before
  // the temp folder goes out of scope and takes the file with it.
  std::ifstream in(files / "err", std::ios::binary);
  return ToolRun{shell.out, {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, shell.status};
}

// Joins lines with a line feed after the last one too, as the tools print them. That is why two
// results can be put together with "+", as the plan and the summary of the seeder are.
std::string lines(std::initializer_list<std::string> each) {
  std::string out;
  for (const auto& l : each) out += l + "\n";
  return out;
}

// EXIF as a camera writes it: make and model, the orientation when given and
// the capture time ("YYYY:MM:DD HH:MM:SS").
camera::Bytes exif(const std::string& time, std::uint16_t orientation = 0) {
  // An orientation of 0 stands for "leave the tag out"; it is not written as a value. The time
  // carries no zone, and the assembler's manifest shows the same clock time with a "Z" appended.
  camera::ExifSpec spec;
  spec.ifd0 = {camera::ascii(camera::tag::k_make, "Canon"), camera::ascii(camera::tag::k_model, "Canon EOS R5")};
  if (orientation != 0) spec.ifd0.push_back(camera::short_(camera::tag::k_orientation, orientation));
  spec.exif = {camera::ascii(camera::tag::k_date_time_original, time)};
  return camera::exif_tiff(spec);
}

// An all-black JPEG of `w` x `h` carrying `exif_tiff` in an APP1 segment.
camera::Bytes black_jpeg(std::uint32_t w, std::uint32_t h, const camera::Bytes& exif_tiff) {
  // The cast comes before the multiplication so that the buffer size is computed in size_t and not
  // in 32 bits.
  imaging::media::Image black{w, h, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3, 0)};
  const auto encoded = imaging::media::jpeg::encode(black, 90).value();
  // The length of a JPEG segment counts its own two bytes but not the marker: 2, then 6 for the
  // "Exif" signature, then the TIFF data. It is stored high byte first: 300 bytes of TIFF give
  // 308, written as 0x01 0x34. As it has 16 bits, the TIFF data may be at most 65527 bytes.
  const std::size_t length = 2 + 6 + exif_tiff.size();
  // The first two bytes of the encoded image are its start marker, which has to stay in front; the
  // APP1 segment follows directly after it.
  camera::Bytes out{encoded[0], encoded[1], 0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8),
                    static_cast<std::uint8_t>(length & 0xFF)};
  // The explicit length of 6 keeps the two zero bytes of the signature. Built from the literal
  // alone, the string would end before the first of them.
  for (const char c : std::string("Exif\0\0", 6)) out.push_back(static_cast<std::uint8_t>(c));
  out.insert(out.end(), exif_tiff.begin(), exif_tiff.end());
  // Continues after the start marker, which has been copied already and must not appear twice.
  out.insert(out.end(), encoded.begin() + 2, encoded.end());
  return out;
}

// Returns a default Size when the bytes cannot be read as a JPEG, so a broken file shows up as a
// failed comparison in the caller instead of ending the test with an exception.
imaging::media::Size jpeg_size(const fs::path& path) {
  const std::string bytes = read_text(path);
  const auto size = imaging::media::jpeg::read_frame_size(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  return size ? size.value() : imaging::media::Size{};
}

// Writes `bytes` at `path`, making its folders first.
void put(const fs::path& path, const camera::Bytes& bytes) {
  fs::create_directories(path.parent_path());
  camera::write_file(path, bytes);
}

// Two paths with the same number are one file under two names, provided they lie on one file
// system, as paths inside one temp directory do. A path that cannot be read gives 0.
ino_t inode(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Runs SQL on a manifest; the first column of every row, joined by "|".
std::string sql(const fs::path& db_path, const std::string& statement) {
  // Takes one or more statements, since sqlite3_exec() runs a list separated by semicolons. A
  // failed open or statement is not reported; it shows as an empty or shortened result, which a
  // later comparison has to catch.
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(db_path.c_str(), &db) == SQLITE_OK) {
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(
        db, statement.c_str(),
        [](void* into, int, char** values, char**) {
          auto& text = *static_cast<std::string*>(into);
          if (!text.empty()) text += "|";
          // A NULL column comes as a null pointer, which must not be appended to a string; it is
          // spelled out so that tests can tell it from empty text.
          text += values[0] != nullptr ? values[0] : "NULL";
          // Any value other than 0 would make SQLite stop after this row.
          return 0;
        },
        &out, nullptr);
  }
  // Stands outside the condition because SQLite normally hands out a handle even when opening
  // fails, and it has to be released as well. Closing a null handle does nothing.
  sqlite3_close(db);
  return out;
}

// Asks the application through its invoke harness instead of reading the tables, so the tests see
// the photos as the application lists them. The id is pasted into the JSON text without escaping
// and must not contain quotes.
nlohmann::json list_photos(const fs::path& data_dir, const std::string& engagement) {
  const auto shell = test_support::run_shell(std::string(LF_INVOKE_PATH) + " --data-dir " +
                                             shell_quoted(data_dir.string()) + " list_session_photos " +
                                             shell_quoted(R"({"engagementId":")" + engagement + "\"}") + " 2>/dev/null");
  // An EXPECT and not an ASSERT, because an ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_EQ(shell.status, 0) << shell.out;
  // Keeps the first line of the output; without a line feed the whole output is taken.
  const auto first = shell.out.substr(0, shell.out.find('\n'));
  // With exceptions turned off, text that is not JSON gives a discarded value. The caller's
  // is_array() check then fails and prints it.
  return nlohmann::json::parse(first, nullptr, false);
}

// --- Command lines ---------------------------------------------------------

TEST(CorpusToolsCommandLine, PrintUsageOnHelpWhateverCameBefore) {
  // The directory stays empty throughout, which the last check of this test relies on. The usage
  // texts are compared whole, so a changed option or default has to be changed here too.
  test_support::TempDir dir;
  const std::string assembler_usage = lines({
      "manifest_assembler \u2014 build a benchmark corpus + manifest.csv from a Lightroom export",
      "",
      "Usage:",
      "  manifest_assembler \\",
      "    --source <dir>     # one sub-folder per kid; keepers end in -keep / _keep",
      "    --out <dir>        # must not exist; e.g. fixtures-local/benchmark_corpus",
      "    [--groups <csv>]   # folder,subject_count_min,subject_count_max,sibling_group_id",
  });
  const std::string seeder_usage = lines({
      "engagement_seeder \u2014 populate the photographer manifest from the dev corpus",
      "",
      "Usage:",
      "  engagement_seeder \\",
      "    --corpus-dir <path>                # required; e.g. apps/photographer/fixtures-local/benchmark_corpus",
      "    [--app-data-dir <path>]            # default: platform user data dir + com.lumenfold.photographer",
      "    [--staging-root <path>]            # default: <app-data-dir>/staging/<engagement-id>",
      "    [--engagement-id <uuid>]           # default: c0420002-0000-4000-8000-000000000002",
      "    [--reset-sessions]                 # remove <app-data-dir>/sessions before seeding (clears stale/orphaned "
      "manifests)",
  });
  const std::string resetter_usage = lines({
      "cull_resetter \u2014 flip the seed engagement back to its pre-cull state",
      "",
      "Usage:",
      "  cull_resetter \\",
      "    [--app-data-dir <path>]            # default: platform user data dir + com.lumenfold.photographer",
      "    [--engagement-id <uuid>]           # default: c0420002-0000-4000-8000-000000000002",
  });
  struct Case {
    std::string program;
    std::vector<std::string> args;
    std::string usage;
  };
  // The longer command lines show that help wins over whatever has been read so far. In the second
  // one "--source" takes "--help" as its value, so it is "-h" that prints the usage, and
  // "trailing" is not looked at. The seeder's bad id and the resetter's absent folder do not
  // matter either, because values are checked after the arguments have been read.
  const std::vector<Case> cases = {
      {k_assembler, {"--help"}, assembler_usage},
      {k_assembler, {"--out", "x", "--source", "--help", "-h", "trailing"}, assembler_usage},
      {k_seeder, {"-h"}, seeder_usage},
      {k_seeder, {"--reset-sessions", "--engagement-id", "bad", "--help"}, seeder_usage},
      {k_resetter, {"--help"}, resetter_usage},
      {k_resetter, {"--app-data-dir", "/nowhere", "-h"}, resetter_usage},
  };
  for (const auto& c : cases) {
    const auto r = run(c.program, c.args, dir.path());
    EXPECT_EQ(r.out, c.usage) << c.program;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  // Help must not create anything. This can be checked since run() keeps its own file elsewhere.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CorpusToolsCommandLine, RefuseUnknownAndNonUtf8ArgumentsWithoutUsage) {
  test_support::TempDir dir;
  struct Case {
    std::string program;
    std::string name;
    std::vector<std::string> args;
    std::string message;
  };
  // "--bogus" comes before "--help" and stops the reading. "--reset-sessions" is a switch without
  // a value, so "yes" is a word of its own, and the form with "=" is not split into option and
  // value. The bytes 0xFF and a lone 0xC3, which opens a two-byte character without its second
  // byte, are invalid UTF-8; the message shows U+FFFD in their place, so the output itself stays
  // valid.
  const std::vector<Case> cases = {
      {k_assembler, "manifest_assembler", {"--bogus", "--help"}, "unknown argument: --bogus"},
      {k_assembler, "manifest_assembler", {"--source", "a", "b"}, "unknown argument: b"},
      {k_seeder, "engagement_seeder", {"--reset-sessions", "yes"}, "unknown argument: yes"},
      {k_seeder, "engagement_seeder", {"--corpus-dir", "x\xFF"}, "argument is not valid UTF-8: x\uFFFD"},
      {k_resetter, "cull_resetter", {"--engagement-id=x"}, "unknown argument: --engagement-id=x"},
      {k_resetter, "cull_resetter", {"\xC3"}, "argument is not valid UTF-8: \uFFFD"},
  };
  for (const auto& c : cases) {
    const auto r = run(c.program, c.args, dir.path());
    EXPECT_EQ(r.out, "") << c.name;
    // The whole text is one line: unlike help, a refusal does not print the usage.
    EXPECT_EQ(r.err, c.name + ": " + c.message + "\n");
    EXPECT_EQ(r.status, 1);
  }
}

TEST(CorpusToolsCommandLine, AssemblerChecksInOrder) {
  test_support::TempDir dir;
  // The fixtures below cover the kinds of path that --out may meet: a folder, a file and a link to
  // a folder. "only-empty" is a source with a kid's folder but no photo in it.
  fs::create_directories(dir / "existing");
  fs::create_directories(dir / "only-empty" / "Ben");
  fs::create_directory_symlink(dir / "existing", dir / "link-to-dir");
  write_text(dir / "a-file", "x");
  write_text(dir / "bad-groups.csv", "folder,min\n");
  // Well formed, but it names a folder Zoe that "only-empty" does not have.
  write_text(dir / "groups.csv", "folder,subject_count_min,subject_count_max,sibling_group_id\nZoe,1,1,\n");
  const std::string mismatch = "--groups header mismatch.\n  expected: folder,subject_count_min,subject_count_max,"
                               "sibling_group_id\n  got:      folder,min";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each case gets past the checks of the ones before it and fails at the next: source given,
  // output given, output not there yet, groups file valid, source readable, group folders known,
  // some photos found. In the third case the last "--source" has no value and thereby takes back
  // the earlier "s". The folder "s" does not exist, yet the complaint is about --out, which is
  // checked first.
  const std::vector<Case> cases = {
      {{}, "--source is required (see --help)"},
      {{"--out", "new"}, "--source is required (see --help)"},
      {{"--source", "s", "--out", "new", "--source"}, "--source is required (see --help)"},
      {{"--source", "s"}, "--out is required (see --help)"},
      {{"--source", "s", "--out", "existing"}, "existing already exists; pick a new --out (this tool never overwrites a corpus)"},
      {{"--source", "s", "--out", "a-file"}, "a-file already exists; pick a new --out (this tool never overwrites a corpus)"},
      {{"--source", "s", "--out", "link-to-dir"},
       "link-to-dir already exists; pick a new --out (this tool never overwrites a corpus)"},
      // The groups file is read before the source is looked at.
      {{"--source", "absent", "--out", "new", "--groups", "bad-groups.csv"}, mismatch},
      {{"--source", "absent", "--out", "new"}, "read --source (absent): No such file or directory"},
      {{"--source", "only-empty", "--out", "new", "--groups", "groups.csv"},
       "--groups names folder Zoe, which is not in --source"},
      {{"--source", "only-empty", "--out", "new"}, "--source has no kid folders with JPEGs in them"},
  };
  for (const auto& c : cases) {
    const auto r = run(k_assembler, c.args, dir.path());
    EXPECT_EQ(r.err, "manifest_assembler: " + c.message + "\n") << c.args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
  // None of the refused runs may have created the output folder, as a later run with the same
  // --out would then be turned away.
  EXPECT_FALSE(fs::exists(dir / "new"));
}

TEST(CorpusToolsCommandLine, SeederChecksInOrderBeforeWritingAnything) {
  test_support::TempDir dir;
  // A valid corpus with no rows, for the cases whose failure lies in another argument.
  write_text(dir / "corpus" / "manifest.csv", k_header + "\n");
  // One row whose kid number is too large; the rest of it is in order, so nothing else can cause
  // the refusal.
  write_text(dir / "bad-kid" / "manifest.csv",
             k_header + "\na.jpg,kid_256/photo_001.jpg,kid_256,1,0,2024-05-01T10:00:00Z,1,1,\n");
  // One row whose path leads out of the corpus folder; staging it would read and write outside the
  // folders named on the command line.
  write_text(dir / "escaping" / "manifest.csv",
             k_header + "\na.jpg,../outside.jpg,kid_01,1,0,2024-05-01T10:00:00Z,1,1,\n");
  // The reason at the end comes from base::uuid_refusal(), so the test fixes the text around it
  // without a second copy of the wording.
  const std::string not_uuid = "args.engagement_id is not a valid UUID (nope): " + base::uuid_refusal("nope");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The order matters again. A bad id is reported although the corpus is absent as well, so the id
  // is checked before the manifest is read. Then come the rows, and last the staging root. There
  // the message shows the staging root as an absolute path while the corpus stays as it was typed,
  // which is why "corpus" appears twice in a row.
  const std::vector<Case> cases = {
      {{"--app-data-dir", "data"}, "--corpus-dir is required"},
      {{"--app-data-dir", "data", "--corpus-dir", "corpus", "--corpus-dir"}, "--corpus-dir is required"},
      {{"--app-data-dir", "data", "--corpus-dir", "absent", "--engagement-id", "nope"}, not_uuid},
      {{"--app-data-dir", "data", "--corpus-dir", "absent"},
       "read corpus CSV (absent/manifest.csv): No such file or directory"},
      {{"--app-data-dir", "data", "--corpus-dir", "bad-kid"}, "invalid kid_id: kid_256"},
      {{"--app-data-dir", "data", "--corpus-dir", "escaping"},
       "corpus new_path ../outside.jpg is not a relative path of plain folder and file names"},
      {{"--app-data-dir", "data", "--corpus-dir", "corpus", "--staging-root", "corpus/staging"},
       "staging root " + (dir / "corpus" / "staging").string() +
           " lies inside the corpus corpus; staged files would be the corpus originals (pick another --staging-root)"},
  };
  for (const auto& c : cases) {
    const auto r = run(k_seeder, c.args, dir.path());
    EXPECT_EQ(r.err, "engagement_seeder: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
  // Covers the whole list of cases at once: not one of them may have created the data folder or
  // the staging folder inside the corpus.
  EXPECT_FALSE(fs::exists(dir / "data"));
  EXPECT_FALSE(fs::exists(dir / "corpus" / "staging"));

  // A braced UUID passes the UUID check; the store refuses it as a folder
  // name after the plan is printed and before anything is written.
  const auto braced = run(k_seeder,
                          {"--app-data-dir", "data", "--corpus-dir", "corpus", "--engagement-id",
                           "{c0420002-0000-4000-8000-000000000002}", "--reset-sessions"},
                          dir.path());
  EXPECT_EQ(braced.status, 1);
  // Calling rfind() with position 0 tests for a prefix. The rest of the line is the store's own
  // wording and is left open, but printed on failure.
  EXPECT_EQ(braced.err.rfind("engagement_seeder: invalid engagement id: ", 0), 0u) << braced.err;
  // The plan ends with the kids. No "reset" line follows although --reset-sessions was given, so
  // the refusal comes before anything is removed.
  EXPECT_EQ(braced.out, lines({"engagement_seeder:", "  app-data-dir : " + (dir / "data").string(),
                               "  corpus-dir   : corpus",
                               "  staging-root : " + (dir / "data" / "staging").string() +
                                   "/{c0420002-0000-4000-8000-000000000002}",
                               "  engagement   : {c0420002-0000-4000-8000-000000000002}", "  photos       : 0",
                               "  kids         : 0"}));
  EXPECT_FALSE(fs::exists(dir / "data"));
}

TEST(CorpusToolsCommandLine, ResetterChecksIdAndManifestBeforeOpening) {
  test_support::TempDir dir;
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The end of the path is added as plain text because the message continues after it. Both the
  // explicit data folder and the default one have to lead to this same path.
  const std::string missing = "manifest not found at " + (dir / "data" / "sessions" / k_engagement).string() +
                              "/manifest.sqlite \u2014 run `engagement_seeder` (or `bootstrap-local.sh`) first";
  // The id is used as a folder name, so it has to be one plain segment: a slash, ".." and even a
  // dot inside "c.d" are refused. These come before the search for the manifest, since the same
  // absent data folder would otherwise give the message of the last case.
  const std::vector<Case> cases = {
      {{"--app-data-dir", dir.path().string() + "/data", "--engagement-id", "a/b"},
       "invalid engagement id: not a single path segment"},
      {{"--app-data-dir", dir.path().string() + "/data", "--engagement-id", ".."},
       "invalid engagement id: not a single path segment"},
      {{"--app-data-dir", dir.path().string() + "/data", "--engagement-id", "c.d"},
       "invalid engagement id: not a single path segment"},
      {{"--app-data-dir", dir.path().string() + "/data"}, missing},
  };
  for (const auto& c : cases) {
    const auto r = run(k_resetter, c.args, dir.path());
    EXPECT_EQ(r.err, "cull_resetter: " + c.message + "\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
  // Opening a database can create it, so looking for the manifest must not leave an empty one
  // behind.
  EXPECT_FALSE(fs::exists(dir / "data"));

  // Without --app-data-dir the application's data folder is used.
  const auto by_default = run(k_resetter, {}, dir.path(), "LUMENFOLD_DATA_DIR=" + shell_quoted((dir / "data").string()));
  // The same message with the same path shows that LUMENFOLD_DATA_DIR stands in for
  // --app-data-dir.
  EXPECT_EQ(by_default.err, "cull_resetter: " + missing + "\n");
  EXPECT_FALSE(fs::exists(dir / "data"));
}

// --- A corpus from export to reset -----------------------------------------

// An export of two kids: Ben's photos include one turned by EXIF orientation
// 6 and an all-black one; Zoe's keeper is spelled "_keep" in upper case.
void write_export(const fs::path& source) {
  // The photos of a kid are seconds apart and the two kids an hour, which gives every photo its
  // own place in a list sorted by capture time.
  put(source / "Ben" / "IMG_1.jpg", camera::jpeg(64, 48, exif("2024:05:01 10:00:00")));
  // With orientation 6 the stored 64 x 32 pixels are shown turned by a quarter, so the preview is
  // expected as 32 x 64. The sides differ so that a forgotten turn is noticed.
  put(source / "Ben" / "IMG_2-keep.jpg", camera::jpeg(64, 32, exif("2024:05:01 10:00:05", 6)));
  put(source / "Ben" / "IMG_3.jpeg", black_jpeg(48, 48, exif("2024:05:01 10:00:10")));
  put(source / "Zoe" / "IMG_8.jpg", camera::jpeg(40, 30, exif("2024:05:01 11:00:01")));
  put(source / "Zoe" / "IMG_7_KEEP.JPG", camera::jpeg(40, 30, exif("2024:05:01 11:00:00")));
  // The hidden folder and the text file are there to be ignored: the assembler must still report
  // two kids and five photos.
  fs::create_directories(source / ".thumbs");
  write_text(source / "Zoe" / "notes.txt", "not a photo");
}

// One long test on purpose: the steps build on each other's files, so their order cannot be
// changed. The assembler writes the corpus, the seeder turns it into a manifest, staged files and
// derivatives, the harness lists them, and the resetter undoes a cull.
TEST(CorpusToolsEndToEnd, AssembleSeedListAndReset) {
  test_support::TempDir dir;
  write_export(dir / "export");
  // The spaces around the values have to be trimmed, or " Zoe " would not match its folder. Ben
  // has no row and gets the counts 1 and 1.
  write_text(dir / "groups.csv", "folder,subject_count_min,subject_count_max,sibling_group_id\n Zoe , 2 , 3 , S1 \n");

  // Assemble.
  const auto assembled = run(k_assembler, {"--groups", "groups.csv", "--out", "corpus", "--source", "export"}, dir.path());
  EXPECT_EQ(assembled.err, "");
  EXPECT_EQ(assembled.status, 0);
  EXPECT_EQ(assembled.out,
            lines({"\u2713 wrote 5 photo(s) to corpus",
                   "  kid_01  \u2190 Ben  3 photo(s), 1 keeper(s), faces 1\u20131",
                   "  kid_02  \u2190 Zoe  2 photo(s), 1 keeper(s), faces 2\u20133, sibling group S1",
                   "  next: point --corpus-dir / SMOKE_CORPUS_DIR at corpus, then regenerate baselines"}));
  // Kids are numbered by folder, Ben before Zoe, and the photo index starts again at 1 for each
  // kid. The original name is kept in the first column, while the new one is made uniform:
  // "IMG_7_KEEP.JPG" becomes "photo_001-keep.jpg", and ".jpeg" becomes ".jpg".
  EXPECT_EQ(read_text(dir / "corpus" / "manifest.csv"),
            lines({k_header, "IMG_1.jpg,kid_01/photo_001.jpg,kid_01,1,0,2024-05-01T10:00:00Z,1,1,",
                   "IMG_2-keep.jpg,kid_01/photo_002-keep.jpg,kid_01,2,1,2024-05-01T10:00:05Z,1,1,",
                   "IMG_3.jpeg,kid_01/photo_003.jpg,kid_01,3,0,2024-05-01T10:00:10Z,1,1,",
                   "IMG_7_KEEP.JPG,kid_02/photo_001-keep.jpg,kid_02,1,1,2024-05-01T11:00:00Z,2,3,S1",
                   "IMG_8.jpg,kid_02/photo_002.jpg,kid_02,2,0,2024-05-01T11:00:01Z,2,3,S1"}));
  // Equal bytes show that the photo was copied and not encoded anew.
  EXPECT_EQ(read_text(dir / "corpus" / "kid_01" / "photo_003.jpg"), read_text(dir / "export" / "Ben" / "IMG_3.jpeg"));
  EXPECT_TRUE(fs::exists(dir / "export" / "Ben" / "IMG_1.jpg"));  // the export is left as it was
  // Never into an existing corpus.
  const auto again = run(k_assembler, {"--source", "export", "--out", "corpus"}, dir.path());
  EXPECT_EQ(again.err, "manifest_assembler: corpus already exists; pick a new --out (this tool never overwrites a corpus)\n");

  // EXIF stripped after assembling: the seed takes the manifest's time.
  put(dir / "corpus" / "kid_02" / "photo_002.jpg", camera::jpeg(40, 30));

  // Another engagement beside the corpus must survive --reset-sessions.
  const std::string other = "0badcafe-0000-4000-8000-000000000001";
  const fs::path other_manifest = dir / "data" / "sessions" / other / "manifest.sqlite";
  fs::create_directories(other_manifest.parent_path());
  // Opening creates the database with its tables, which the INSERT below needs.
  ASSERT_TRUE(cache::manifest::Manifest::open(other_manifest));
  sql(other_manifest, "INSERT INTO engagement_state (engagement_id, state, created_at, updated_at) VALUES ('" + other +
                          "', 'finalized', 'x', 'x')");

  // Seed with relative folders: everything stored is absolute.
  const fs::path data = dir / "data";
  // The default staging root, as the run below does not name one.
  const fs::path staging = data / "staging" / k_engagement;
  const fs::path manifest = data / "sessions" / k_engagement / "manifest.sqlite";
  // Kept apart from the summary because a run that removes a session prints a line between the
  // two. The folders are typed relative but printed absolute, except for the corpus.
  const std::string plan = lines({"engagement_seeder:", "  app-data-dir : " + data.string(), "  corpus-dir   : corpus",
                                  "  staging-root : " + staging.string(), "  engagement   : " + k_engagement,
                                  "  photos       : 5", "  kids         : 2"});
  const std::string summary = lines({"engagement_seeder: done", "  photos inserted   : 5", "  high-confidence   : 5",
                                     "  keep-flagged input: 2 (informational \u2014 cull decides)",
                                     "  manifest          : " + manifest.string()});
  const auto seeded = run(k_seeder, {"--corpus-dir", "corpus", "--app-data-dir", "data"}, dir.path());
  EXPECT_EQ(seeded.err, "");
  EXPECT_EQ(seeded.status, 0);
  EXPECT_EQ(seeded.out, plan + summary);

  const auto photos = list_photos(data, k_engagement);
  ASSERT_TRUE(photos.is_array()) << photos;
  // The loop below reads photos by index, so a wrong count has to end the test here.
  ASSERT_EQ(photos.size(), 5u);
  // What the listing should show for one photo. The preview is given as width and height after the
  // EXIF turn.
  struct Expected {
    std::string staged;
    std::string capture_time;
    std::string student;
    imaging::media::Size preview;
  };
  // Listed by capture time; the photo without EXIF has the manifest's.
  const std::vector<Expected> expected = {
      {"kid_01/photo_001.jpg", "2024-05-01T10:00:00Z", k_student + "01", {64, 48}},
      {"kid_01/photo_002-keep.jpg", "2024-05-01T10:00:05Z", k_student + "01", {32, 64}},
      {"kid_01/photo_003.jpg", "2024-05-01T10:00:10Z", k_student + "01", {48, 48}},
      {"kid_02/photo_001-keep.jpg", "2024-05-01T11:00:00Z", k_student + "02", {40, 30}},
      {"kid_02/photo_002.jpg", "2024-05-01T11:00:01Z", k_student + "02", {40, 30}},
  };
  // The ids are remembered for the comparison after the third seed, which rebuilds the manifest
  // from nothing.
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& p = photos[i];
    const auto& e = expected[i];
    EXPECT_EQ(p["stagingPath"], (staging / e.staged).string());
    EXPECT_EQ(p["captureTime"], e.capture_time);
    EXPECT_EQ(p["bucketStudentId"], e.student);
    EXPECT_EQ(p["cullDecision"], "pending");
    EXPECT_EQ(p["status"], "ingested");
    EXPECT_EQ(p["ingestMode"], "copy");
    EXPECT_EQ(p["cameraOffsetId"], "c0420004-0000-4000-8000-000000000004");
    EXPECT_EQ(p["id"].get<std::string>().size(), 64u);
    // The staged file and the corpus file are one file under two names, so seeding takes no second
    // copy of the photos. It also means that writing into a staged file would change the corpus.
    EXPECT_EQ(inode(staging / e.staged), inode(dir / "corpus" / e.staged)) << "hard link";
    EXPECT_EQ(jpeg_size(p["previewPath"].get<std::string>()), e.preview) << e.staged;
    // Small photos are treated differently by the two derivatives: a 40 x 30 photo keeps its size
    // as preview, but its thumbnail is enlarged to a height of 256.
    EXPECT_EQ(jpeg_size(p["thumbnailPath"].get<std::string>()).height, 256u) << e.staged;
    ids.push_back(p["id"]);
  }
  // The stripped photo has the manifest's time in its column, yet its stored EXIF must not claim
  // one. SQL gives 1 for a condition that holds, hence the "1".
  EXPECT_EQ(sql(manifest, "SELECT json_extract(exif_json, '$.capture_time') IS NULL AND json_extract(exif_json, "
                          "'$.iso') IS NULL FROM photos WHERE capture_time = '2024-05-01T11:00:01Z'"),
            "1");
  EXPECT_EQ(sql(manifest, "SELECT json_extract(exif_json, '$.camera_make') FROM photos ORDER BY capture_time LIMIT 1"),
            "Canon");
  // DISTINCT folds equal rows, so a single value without "|" proves that the photos agree.
  EXPECT_EQ(sql(manifest, "SELECT DISTINCT camera_serial FROM photos"), "DEV-CAM-001");
  EXPECT_EQ(sql(manifest, "SELECT DISTINCT bucket_confidence FROM photos"), "high");
  EXPECT_EQ(sql(manifest, "SELECT state FROM engagement_state"), "collecting");
  // One window per kid, ending one second after its last capture.
  EXPECT_EQ(sql(manifest, "SELECT student_id || ' ' || window_start || ' ' || window_end || ' ' || camera_serial || ' ' "
                          "|| camera_offset_seconds || ' ' || camera_offset_id FROM mobile_sessions_cache ORDER BY 1"),
            k_student + "01 2024-05-01T10:00:00Z 2024-05-01T10:00:11Z DEV-CAM-001 0.0 c0420004-0000-4000-8000-000000000004|" +
                k_student + "02 2024-05-01T11:00:00Z 2024-05-01T11:00:02Z DEV-CAM-001 0.0 c0420004-0000-4000-8000-000000000004");

  // Seed again: the prior manifest goes with its journal files; same ids,
  // the staged files and derivatives reused.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) write_text(manifest.string() + suffix, "stale");
  // Noted before the second seed. If the files were deleted and written again, the later
  // comparison would normally find other numbers.
  const auto preview_inode = inode(photos[0]["previewPath"].get<std::string>());
  const auto staged_inode = inode(staging / expected[0].staged);
  const auto over_stale = run(k_seeder, {"--corpus-dir", "corpus", "--app-data-dir", "data"}, dir.path());
  EXPECT_EQ(over_stale.out, plan + summary);
  EXPECT_EQ(over_stale.status, 0) << over_stale.err;
  // SQLite may create files with these names itself, so the test looks at the content and does not
  // demand that they are gone.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) EXPECT_NE(read_text(manifest.string() + suffix), "stale");
  EXPECT_EQ(list_photos(data, k_engagement).size(), 5u);

  // With --reset-sessions only this engagement's folder goes.
  const auto reseeded = run(k_seeder, {"--app-data-dir", "data", "--reset-sessions", "--corpus-dir", "corpus"}, dir.path());
  EXPECT_EQ(reseeded.err, "");
  EXPECT_EQ(reseeded.status, 0);
  // The removal is reported between the plan and the summary, and names the folder of this
  // engagement, not the whole sessions folder.
  EXPECT_EQ(reseeded.out, plan + "  reset        : removed " + (data / "sessions" / k_engagement).string() + "\n" + summary);
  // The neighbour's row is still there with its state, although the usage speaks of the sessions
  // folder as a whole.
  EXPECT_EQ(sql(other_manifest, "SELECT engagement_id || ' ' || state FROM engagement_state"), other + " finalized");
  const auto relisted = list_photos(data, k_engagement);
  ASSERT_EQ(relisted.size(), 5u);
  // Equal ids after the manifest was removed show that they follow from the photos or their place
  // in the corpus and are not drawn at random.
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(relisted[i]["id"], ids[i]);
  // The preview outlives the removal of the session, and so does the staged file, so both are
  // reused by the next seed.
  EXPECT_EQ(inode(relisted[0]["previewPath"].get<std::string>()), preview_inode);
  EXPECT_EQ(inode(staging / expected[0].staged), staged_inode);

  // A cull happened in the application; the reset clears it, twice alike.
  sql(manifest, "UPDATE photos SET cull_decision = 'kept', cull_score = 0.9, burst_index = 1, manually_decided = 1; "
                "UPDATE engagement_state SET state = 'finalizing', cull_outcome = '{}'");
  // The path is relative here because the resetter prints the data folder as it was typed, unlike
  // the seeder.
  const std::string reset_out =
      lines({"\u2713 reset 5 photo(s) for engagement " + k_engagement + " \u2014 state=collecting, cull_outcome=NULL",
             "  manifest: data/sessions/" + k_engagement + "/manifest.sqlite", "  next: open the desktop app, navigate to the engagement, hit Finalize"});
  // The second round finds nothing left to clear and still reports five photos: the number counts
  // the engagement's photos and not the rows that changed.
  for (int round = 0; round < 2; ++round) {
    const auto reset = run(k_resetter, {"--engagement-id", k_engagement, "--app-data-dir", "data"}, dir.path());
    EXPECT_EQ(reset.err, "");
    EXPECT_EQ(reset.status, 0);
    EXPECT_EQ(reset.out, reset_out);
  }
  const auto after = list_photos(data, k_engagement);
  for (const auto& p : after) {
    EXPECT_EQ(p["cullDecision"], "pending");
    EXPECT_TRUE(p["cullScore"].is_null());
    EXPECT_TRUE(p["burstIndex"].is_null());
    // The reset clears the decisions of the cull but keeps the assignment to a student. The
    // comparison covers the part of the id that the kids share.
    EXPECT_EQ(p["bucketStudentId"].get<std::string>().substr(0, k_student.size()), k_student);
  }
  // Joining NULL to text gives NULL in SQL and would hide the state too, so IFNULL puts a word in
  // its place.
  EXPECT_EQ(sql(manifest, "SELECT state || ' ' || IFNULL(cull_outcome, 'NULL') FROM engagement_state"), "collecting NULL");

  // A finalized engagement is refused and left as it is.
  sql(manifest, "UPDATE engagement_state SET state = 'finalized'");
  // Relies on the default engagement id, as just the data folder is given.
  const auto refused = run(k_resetter, {"--app-data-dir", data.string()}, dir.path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "cull_resetter: reset_cull_state_for_engagement failed: Cannot reset cull state for engagement " +
                             k_engagement + ": it is 'finalized'. Reset is only allowed before finalization completes, "
                             "never on a finalized engagement\n");
  // The refusal must come without side effects; a state of "collecting" here would mean that the
  // reset was carried out partly.
  EXPECT_EQ(sql(manifest, "SELECT state FROM engagement_state"), "finalized");
}

TEST(CorpusToolsEndToEnd, SeederSkipsMissingFilesAndReportsProgress) {
  test_support::TempDir dir;
  // 33 rows, one of them missing from the corpus: 32 photos are seeded.
  std::string manifest = k_header + "\n";
  // One small photo serves for all rows. The rows still stay apart, as each has its own path and
  // capture time.
  const auto photo = camera::jpeg(16, 16);
  // The remainder spreads the rows over three kids, eleven each: 7 % 3 + 1 = 2 puts photo 7 into
  // kid_02, and photo 3 goes to kid_01. The number also serves as the seconds of the capture time,
  // so it has to stay below 60.
  for (int i = 1; i <= 33; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "kid_%02d/photo_%03d%s.jpg", i % 3 + 1, i, i == 7 ? "-keep" : "");
    char time[32];
    std::snprintf(time, sizeof time, "2024-05-01T10:00:%02dZ", i);
    // The first six characters of the path are the kid id, such as "kid_02". The two-digit format
    // of the number keeps that length.
    manifest += std::string("IMG.jpg,") + name + "," + std::string(name).substr(0, 6) + ",1," + (i == 7 ? "1" : "0") +
                "," + time + ",1,1,\n";
    // Photo 7 keeps its row but gets no file. It is also the single row with a keep flag, which
    // the check of the keep count depends on.
    if (i != 7) put(dir / "corpus" / name, photo);
  }
  write_text(dir / "corpus" / "manifest.csv", manifest);

  const auto seeded = run(k_seeder, {"--corpus-dir", "corpus", "--staging-root", "elsewhere"}, dir.path(),
                          "LUMENFOLD_DATA_DIR=data");
  EXPECT_EQ(seeded.status, 0) << seeded.err;
  EXPECT_EQ(seeded.err, "  ! seed: missing corpus file (skipping row): corpus/kid_02/photo_007-keep.jpg\n");
  const auto out = test_support::lines_of(seeded.out);
  // Seven lines of plan, one of progress and six of summary. The count is checked first because
  // the lines are then picked by index.
  ASSERT_EQ(out.size(), 14u) << seeded.out;
  // LUMENFOLD_DATA_DIR was given as the relative "data" and comes out absolute, resolved against
  // the working directory; the staging root is treated alike.
  EXPECT_EQ(out[1], "  app-data-dir : " + (dir / "data").string());
  EXPECT_EQ(out[3], "  staging-root : " + (dir / "elsewhere").string());
  // The total of 33 counts the rows of the manifest, including the one whose file is absent.
  EXPECT_EQ(out[7], "  \u202632 of 33");
  EXPECT_EQ(out[8], "engagement_seeder: done");
  EXPECT_EQ(out[9], "  photos inserted   : 32");
  EXPECT_EQ(out[11], "  skipped (missing) : 1");
  // This line stands between the other counts here; the run over an empty corpus further down has
  // two lines fewer, this one and the progress.
  EXPECT_EQ(out[12], "  keep-flagged input: 1 (informational \u2014 cull decides)");
  // The missing photo's kid still has its window, from all of its rows.
  const auto db = dir / "data" / "sessions" / k_engagement / "manifest.sqlite";
  EXPECT_EQ(sql(db, "SELECT count(*) FROM mobile_sessions_cache"), "3");
  // The rows of kid_02 are 1, 4, 7 and so on, so its window starts with photo 1, one second past
  // ten.
  EXPECT_EQ(sql(db, "SELECT window_start FROM mobile_sessions_cache WHERE student_id = '" + k_student + "02'"),
            "2024-05-01T10:00:01Z");
  EXPECT_TRUE(fs::exists(dir / "elsewhere" / "kid_01" / "photo_003.jpg"));

  // A staged file that is not the corpus photo stops the seed.
  fs::remove(dir / "elsewhere" / "kid_01" / "photo_003.jpg");  // a hard link: writing through it would change the corpus
  // One pixel wider than the corpus photo, so the contents differ while path and name stay the
  // same.
  put(dir / "elsewhere" / "kid_01" / "photo_003.jpg", camera::jpeg(17, 16));
  // Names the data folder by option this time; it is the same folder as before, so the difference
  // in the staged file is what stops the run.
  const auto stale = run(k_seeder, {"--corpus-dir", "corpus", "--staging-root", "elsewhere", "--app-data-dir", "data"},
                         dir.path());
  EXPECT_EQ(stale.status, 1);
  EXPECT_EQ(stale.err, "engagement_seeder: staged file " +
                           (dir / "elsewhere" / "kid_01" / "photo_003.jpg").string() +
                           " differs from corpus file corpus/kid_01/photo_003.jpg; remove it or pick another "
                           "--staging-root\n");
}

// An empty corpus is a valid one: the seeder has to create the manifest and its state row even
// without photos, or the reset below would have nothing to work on.
TEST(CorpusToolsEndToEnd, EmptyCorpusAndEngagementSeedAndResetWithNothing) {
  test_support::TempDir dir;
  // Written without a line feed at the end, so the header alone, cut off like that, has to be read
  // as zero rows.
  write_text(dir / "corpus" / "manifest.csv", k_header);
  // No sessions folder yet: --reset-sessions has nothing to remove and says nothing.
  const auto seeded = run(k_seeder, {"--reset-sessions", "--corpus-dir", "corpus", "--app-data-dir", "data"}, dir.path());
  EXPECT_EQ(seeded.status, 0) << seeded.err;
  const auto out = test_support::lines_of(seeded.out);
  // Seven lines of plan and five of summary. A line about a reset, skipped files or progress would
  // change the count.
  ASSERT_EQ(out.size(), 12u) << seeded.out;
  EXPECT_EQ(out[5], "  photos       : 0");
  EXPECT_EQ(out[6], "  kids         : 0");
  EXPECT_EQ(out[8], "  photos inserted   : 0");
  EXPECT_EQ(out[10], "  keep-flagged input: 0 (informational \u2014 cull decides)");
  // Succeeds with a count of 0, which separates "no photos" from "no such engagement", the case
  // checked next.
  const auto reset = run(k_resetter, {"--app-data-dir", "data"}, dir.path());
  EXPECT_EQ(reset.status, 0) << reset.err;
  EXPECT_EQ(test_support::lines_of(reset.out).at(0),
            "\u2713 reset 0 photo(s) for engagement " + k_engagement + " \u2014 state=collecting, cull_outcome=NULL");

  // A manifest without the engagement's state row is refused by the store.
  const std::string other = "c0420002-0000-4000-8000-000000000009";
  fs::create_directories(dir / "data" / "sessions" / other);
  // Creates the tables but no state row, unlike the seeder, which adds one. The resetter thus gets
  // past its check for the file and is refused one step later.
  ASSERT_TRUE(cache::manifest::Manifest::open(dir / "data" / "sessions" / other / "manifest.sqlite"));
  const auto stateless = run(k_resetter, {"--app-data-dir", "data", "--engagement-id", other}, dir.path());
  EXPECT_EQ(stateless.status, 1);
  EXPECT_EQ(stateless.err, "cull_resetter: reset_cull_state_for_engagement failed: engagement_state row missing for "
                           "engagement_id=" + other + "\n");
}

TEST(CorpusToolsEndToEnd, AssemblerReadBackCatchesALineFeedInAName) {
  test_support::TempDir dir;
  // A line feed is allowed in a file name on the platform. The name is copied into the first
  // column of the manifest, where it splits the row in two.
  put(dir / "export" / "Ben" / "IMG\n1.jpg", camera::jpeg(8, 8, exif("2024:05:01 10:00:00")));
  const auto r = run(k_assembler, {"--source", "export", "--out", "corpus"}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "manifest_assembler: corpus CSV line 2 has 1 columns, expected 9: IMG\n");
  // The failed run does not clean up after itself, so the folder stays, and a second try with the
  // same --out would be refused because it exists.
  EXPECT_TRUE(fs::exists(dir / "corpus" / "kid_01" / "photo_001.jpg"));  // written before the read-back
}

}  // namespace
