#pragma once
// A look at a TOML text's nesting before the TOML library parses it: the
// library builds nested tables by recursion, so a key of tens of thousands
// of dotted parts exhausts the stack of the thread that parses it.
#include <cstddef>
#include <string_view>

namespace imaging::culling::signals {

/// An upper bound of how deeply the tables and values of `text` nest, or
/// the first count above `stop_above` (the scan ends there). Counted, line
/// by line: each part of a key, two for each part of a table header (a part
/// may name an array of tables, which adds its last element) plus one for an
/// array-of-tables header, and one for each array or inline table a value
/// opens. Strings and comments are skipped. Linear in the text's length and
/// never fails: malformed TOML is counted as well as it can be and left to
/// the parser to refuse.
std::size_t toml_nesting_depth(std::string_view text, std::size_t stop_above);

}  // namespace imaging::culling::signals
