/*
 * Parses the groups text into a map from folder name to face counts and sibling label.
 * read_groups_file supplies the text from disk and parse_groups_text does all the checking,
 * stopping at the first bad line without returning a partial map. Whether a named folder is really
 * in the export is not known here; the assembler's run compares the map with its scan.
 */
#include "tools/manifest_assembler/groups_file.hpp"

#include <vector>

#include "base/utf8.hpp"
#include "corpus/corpus_text.hpp"

namespace tools::manifest_assembler {
namespace {

// Empty fields are kept, so "a,,b," gives four fields, the last one empty. Quotes have no special
// meaning, and the returned views point into the line's own text.
std::vector<std::string_view> split_commas(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    fields.push_back(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

}  // namespace

base::Result<GroupsMap, std::string> parse_groups_text(std::string_view text) {
  namespace ct = corpus::text;
  const auto lines = ct::split_lines(text);
  const std::string_view first = lines.empty() ? std::string_view() : lines.front();
  if (ct::trim(first) != k_groups_header) {
    return base::fail("--groups header mismatch.\n  expected: " + std::string(k_groups_header) +
                      "\n  got:      " + std::string(first));
  }
  GroupsMap groups;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (ct::trim(line).empty()) continue;
    const std::string number = std::to_string(i + 1);
    auto fields = split_commas(line);
    // This check must come before fields[1] to fields[3] are read below.
    if (fields.size() != 4) {
      return base::fail("--groups line " + number + " has " + std::to_string(fields.size()) +
                        " columns, expected 4: " + std::string(line));
    }
    for (auto& field : fields) field = ct::trim(field);
    const auto fewest = ct::parse_u32(fields[1]);
    if (!fewest) return base::fail("--groups line " + number + ": subject_count_min: " + fewest.error());
    const auto most = ct::parse_u32(fields[2]);
    if (!most) return base::fail("--groups line " + number + ": subject_count_max: " + most.error());
    // The upper count needs no zero test of its own, since it may not be below a lower count of at
    // least 1.
    if (fewest.value() == 0 || fewest.value() > most.value())
      return base::fail("--groups line " + number + ": need 1 <= subject_count_min <= subject_count_max");
    Subjects subjects{fewest.value(), most.value(), std::nullopt};
    // An empty label stays absent instead of becoming an empty string, because the assembler's
    // summary prints a sibling group whenever one is present.
    if (!fields[3].empty()) subjects.sibling_group = std::string(fields[3]);
    // emplace leaves an existing entry alone and reports false. Names were trimmed before, so
    // "Ana" and " Ana " count as the same folder.
    if (!groups.emplace(std::string(fields[0]), std::move(subjects)).second)
      return base::fail("--groups line " + number + ": folder " + std::string(fields[0]) + " listed twice");
  }
  return groups;
}

base::Result<GroupsMap, std::string> read_groups_file(const std::filesystem::path& path) {
  auto text = corpus::text::read_utf8_file(path);
  if (!text) return base::fail("read --groups (" + base::display_path(path) + "): " + text.error());
  return parse_groups_text(text.value());
}

}  // namespace tools::manifest_assembler
