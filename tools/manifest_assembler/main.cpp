// manifest_assembler: turns an export folder of sorted JPEGs (one sub-folder
// per kid) into a new corpus directory with its manifest.csv. It never
// changes the export and never writes into an existing directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/io_error.hpp"
#include "base/utf8.hpp"
#include "corpus/corpus_csv.hpp"
#include "tools/common/command_line.hpp"
#include "tools/common/tool_main.hpp"
#include "tools/manifest_assembler/corpus_plan.hpp"
#include "tools/manifest_assembler/groups_file.hpp"

namespace tools::manifest_assembler {
namespace {
namespace fs = std::filesystem;

void print_usage() {
  common::print_lines({
      "manifest_assembler \u2014 build a benchmark corpus + manifest.csv from a Lightroom export",
      "",
      "Usage:",
      "  manifest_assembler \\",
      "    --source <dir>     # one sub-folder per kid; keepers end in -keep / _keep",
      "    --out <dir>        # must not exist; e.g. fixtures-local/benchmark_corpus",
      "    [--groups <csv>]   # folder,subject_count_min,subject_count_max,sibling_group_id",
  });
}

// An option that was not given stays empty, which is how run tells a missing --source or --out
// from one with a value.
struct Args {
  std::optional<std::string> source;
  std::optional<std::string> out;
  std::optional<std::string> groups;
};

// stat looks at a link's target, so a symbolic link to an existing folder counts as existing too.
bool exists_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Reads the current errno, so it must be called right after the failing call, before another one
// can change it.
std::string errno_text() { return base::IoError::from_errno(errno).message(); }

base::Result<void, std::string> write_text(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const auto failed = [&](std::string reason) { return base::fail("write " + base::display_path(path) + ": " + reason); };
  if (fd < 0) return failed(errno_text());
  std::size_t done = 0;
  // write may accept only part of the text. If 4096 of 10000 bytes are taken, the next call starts
  // at offset 4096 with 5904 left. An interrupted call is simply repeated.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The reason is taken before close, which could overwrite errno.
      const std::string reason = errno_text();
      ::close(fd);
      return failed(reason);
    }
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts as part of the
  // write.
  if (::close(fd) != 0) return failed(errno_text());
  return {};
}

// Creates the folders, copies the photos and writes the manifest last, so a manifest is not begun
// until the copies have succeeded. After a failure, what was already written stays in place, and
// run refuses the same --out next time because it exists.
base::Result<void, std::string> write_corpus(const fs::path& out, const std::vector<PlannedKid>& kids) {
  std::error_code error;
  fs::create_directories(out, error);
  if (error) return base::fail("create " + base::display_path(out) + ": " + error.message());
  for (const auto& kid : kids) {
    const fs::path folder = out / kid.kid_folder;
    // mkdir makes one level and fails if the folder is already there, so two kids cannot silently
    // share a folder.
    if (::mkdir(folder.c_str(), 0777) != 0) return base::fail("create " + base::display_path(folder) + ": " + errno_text());
    for (const auto& photo : kid.photos) {
      // new_path already begins with the kid folder, so it is joined to out and not to folder.
      const fs::path destination = out / photo.new_path;
      fs::copy_file(photo.source.path, destination, fs::copy_options::overwrite_existing, error);
      if (error) {
        return base::fail("copy " + base::display_path(photo.source.path) + " \u2192 " +
                          base::display_path(destination) + ": " + error.message());
      }
    }
  }
  return write_text(out / "manifest.csv", render_manifest(kids));
}

// Prints one line per kid, such as "kid_01  ← Ana  12 photo(s), 3 keeper(s), faces 1–2, sibling
// group A". The total comes from the caller's row count, not from adding up the kids.
void print_summary(const std::string& out, std::size_t rows, const std::vector<PlannedKid>& kids) {
  std::string text = "\u2713 wrote " + std::to_string(rows) + " photo(s) to " + out + "\n";
  for (const auto& kid : kids) {
    std::size_t keepers = 0;
    for (const auto& photo : kid.photos) keepers += photo.keeper ? 1 : 0;
    text += "  " + kid.kid_folder + "  \u2190 " + kid.source_folder + "  " + std::to_string(kid.photos.size()) +
            " photo(s), " + std::to_string(keepers) + " keeper(s), faces " + std::to_string(kid.fewest) + "\u2013" +
            std::to_string(kid.most) + (kid.sibling_group ? ", sibling group " + *kid.sibling_group : "") + "\n";
  }
  text += "  next: point --corpus-dir / SMOKE_CORPUS_DIR at " + out + ", then regenerate baselines\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

// Does all scanning, checking and planning before write_corpus creates anything, so a bad option,
// groups file or photo leaves no output directory behind.
base::Result<void, std::string> run(const std::vector<std::string>& argv) {
  Args args;
  common::CommandLine command_line;
  command_line.value("--source", args.source).value("--out", args.out).value("--groups", args.groups);
  const auto parsed = command_line.parse(argv);
  if (!parsed) return base::fail(parsed.error());
  // Help is handled before the required options are tested, so --help works on its own and counts
  // as success.
  if (parsed.value() == common::Parsed::Help) {
    print_usage();
    return {};
  }
  if (!args.source) return base::fail(std::string("--source is required (see --help)"));
  if (!args.out) return base::fail(std::string("--out is required (see --help)"));
  const fs::path source(*args.source);
  const fs::path out(*args.out);
  // Tested before the scan, so a taken --out is reported without first reading the metadata of the
  // whole export.
  if (exists_following_links(out))
    return base::fail(*args.out + " already exists; pick a new --out (this tool never overwrites a corpus)");

  GroupsMap groups;
  if (args.groups) {
    auto read = read_groups_file(*args.groups);
    if (!read) return base::fail(read.error());
    groups = std::move(read).value();
  }
  auto scan = scan_source(source);
  if (!scan) return base::fail(scan.error());
  // plan_corpus looks up only the folders it scanned, so a misspelled name in the groups file
  // would otherwise be ignored and its kid would get the defaults. A folder without photos passes,
  // because the scan keeps it with an empty list.
  for (const auto& [folder, subjects] : groups) {
    if (!scan.value().contains(folder)) return base::fail("--groups names folder " + folder + ", which is not in --source");
  }
  auto kids = plan_corpus(scan.value(), groups);
  if (!kids) return base::fail(kids.error());
  // The plan leaves out folders without photos, so it can be empty even when --source has
  // sub-folders.
  if (kids.value().empty()) return base::fail(std::string("--source has no kid folders with JPEGs in them"));

  if (auto written = write_corpus(out, kids.value()); !written) return written;
  // The manifest is read back from disk through the corpus parser, so a file that parser rejects
  // fails this run and not a later use of the corpus. The summary's total is the number of rows it
  // found.
  const auto rows = corpus::parse_corpus_csv(out / "manifest.csv");
  if (!rows) return base::fail(rows.error());
  print_summary(*args.out, rows.value().size(), kids.value());
  return {};
}

}  // namespace
}  // namespace tools::manifest_assembler

// run does not print its errors; it returns them as text in its result to run_tool, which also
// receives the tool's name.
int main(int argc, char** argv) {
  return tools::common::run_tool("manifest_assembler", argc, argv, tools::manifest_assembler::run);
}
