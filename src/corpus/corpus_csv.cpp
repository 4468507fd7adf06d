/*
 * Turns a corpus manifest into rows: the text is cut into lines, the header compared, and each
 * later line split at commas and converted. The first fault ends the parse with a message that
 * names the line where it can. Fields stay views into the text until a row copies them.
 */
#include "corpus/corpus_csv.hpp"

#include "base/utf8.hpp"
#include "corpus/corpus_text.hpp"

namespace corpus {
namespace {

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const auto comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      // What follows the last comma is a field too, even when empty: "a,,b," gives four fields.
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

base::Result<std::vector<CorpusRow>, std::string> parse_corpus_csv_text(std::string_view text) {
  const auto lines = text::split_lines(text);
  if (lines.empty()) return base::fail(std::string("corpus CSV is empty"));
  if (text::trim(lines.front()) != k_corpus_csv_header) {
    return base::fail("corpus CSV header mismatch.\n  expected: " + std::string(k_corpus_csv_header) +
                      "\n  got:      " + std::string(lines.front()));
  }
  std::vector<CorpusRow> rows;
  // The subtraction cannot wrap, because an empty list of lines has been refused above.
  rows.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (text::trim(line).empty()) continue;
    const std::string line_number = std::to_string(i + 1);
    const auto fields = split_fields(line);
    if (fields.size() != k_corpus_csv_columns) {
      return base::fail("corpus CSV line " + line_number + " has " + std::to_string(fields.size()) +
                        " columns, expected 9: " + std::string(line));
    }
    // This is the one field whose content can refuse a line; columns 0, 3 and 6 are dropped
    // unread.
    const auto subjects = text::parse_u32(fields[7]);
    if (!subjects) return base::fail("corpus CSV line " + line_number + ": subject_count_max: " + subjects.error());
    CorpusRow row;
    row.new_path = std::string(fields[1]);
    row.kid_id = std::string(fields[2]);
    // Any text other than exactly "1" counts as not kept, without an error.
    row.keep_flag = fields[4] == "1";
    row.capture_time = std::string(fields[5]);
    row.subject_count_max = subjects.value();
    if (!fields[8].empty()) row.sibling_group_id = std::string(fields[8]);
    rows.push_back(std::move(row));
  }
  return rows;
}

base::Result<std::vector<CorpusRow>, std::string> parse_corpus_csv(const std::filesystem::path& path) {
  auto text = text::read_utf8_file(path);
  if (!text) return base::fail("read corpus CSV (" + base::display_path(path) + "): " + text.error());
  return parse_corpus_csv_text(text.value());
}

}  // namespace corpus
