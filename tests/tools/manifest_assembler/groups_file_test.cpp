// The assembler's groups file: per export folder, the faces its photos
// should show and its sibling label.
#include "tools/manifest_assembler/groups_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace {

using tools::manifest_assembler::parse_groups_text;

// The column order is part of the format: the same number of columns under other names is a header
// mismatch.
const std::string k_header = "folder,subject_count_min,subject_count_max,sibling_group_id";

// The groups read, as "folder:min-max/label" joined by spaces, or the message.
std::string outcome(const std::string& text) {
  // A folder without a label shows as "-", and a file with just the header gives an empty string.
  // Folders come out in byte order rather than file order, so Ben precedes anna.
  const auto groups = parse_groups_text(text);
  if (!groups) return groups.error();
  std::string out;
  for (const auto& [folder, s] : groups.value()) {
    if (!out.empty()) out += ' ';
    out += folder + ":" + std::to_string(s.fewest) + "-" + std::to_string(s.most) + "/" + s.sibling_group.value_or("-");
  }
  return out;
}

TEST(GroupsFile, ReadsFoldersCountsAndLabels) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The message ends with the header line that was found, so for an empty file or an empty first
  // line nothing follows "got:".
  const std::string mismatch = "--groups header mismatch.\n  expected: " + k_header + "\n  got:      ";
  const std::vector<Case> cases = {
      {k_header + "\n", ""},
      {" " + k_header + " \r\nBen,1,1,\r\n", "Ben:1-1/-"},
      {k_header + "\n  Ben ,\t2 , 3 , S1 \n\n   \nZoe,+1,1,\n", "Ben:2-3/S1 Zoe:1-1/-"},
      {k_header + "\nanna,1,2,S\nBen,1,1,S", "Ben:1-1/S anna:1-2/S"},
      {"", mismatch},
      {"\n", mismatch},
      {"folder,min,max,sibling\n", mismatch + "folder,min,max,sibling"},
      {"\xEF\xBB\xBF" + k_header, mismatch + "\xEF\xBB\xBF" + k_header},
      {k_header + "\nBen,1,1\n", "--groups line 2 has 3 columns, expected 4: Ben,1,1"},
      {k_header + "\n\n\nBen,1,1,S,x\n", "--groups line 4 has 5 columns, expected 4: Ben,1,1,S,x"},
      {k_header + "\nBen,,1,\n", "--groups line 2: subject_count_min: cannot parse integer from empty string"},
      {k_header + "\nBen,x,1,\n", "--groups line 2: subject_count_min: invalid digit found in string"},
      {k_header + "\nBen,1,-1,\n", "--groups line 2: subject_count_max: invalid digit found in string"},
      {k_header + "\nBen,1,4294967296,\n", "--groups line 2: subject_count_max: number too large to fit in target type"},
      {k_header + "\nBen,0,1,\n", "--groups line 2: need 1 <= subject_count_min <= subject_count_max"},
      {k_header + "\nBen,3,2,\n", "--groups line 2: need 1 <= subject_count_min <= subject_count_max"},
      {k_header + "\nBen,1,1,\n ben,1,1,\nBen ,2,2,\n", "--groups line 4: folder Ben listed twice"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(GroupsFile, NamesTheFileItCannotRead) {
  test_support::TempDir dir;
  const auto missing = tools::manifest_assembler::read_groups_file(dir / "groups.csv");
  ASSERT_FALSE(missing);
  // Compares the start of the message; the reason that follows it is not pinned down.
  EXPECT_EQ(missing.error().rfind("read --groups (" + (dir / "groups.csv").string() + "): ", 0), 0u);
  // The byte E9 opens a three-byte UTF-8 sequence, but a plain `n` follows it, so the text is
  // invalid although its header is good.
  std::ofstream(dir / "groups.csv", std::ios::binary) << k_header << "\nB\xE9n,1,1,\n";
  EXPECT_EQ(tools::manifest_assembler::read_groups_file(dir / "groups.csv").error(),
            "read --groups (" + (dir / "groups.csv").string() + "): stream did not contain valid UTF-8");
}

}  // namespace
