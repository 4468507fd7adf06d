/*
 * Parses the number after the folder prefix as one byte and appends it to a fixed id stem.
 */
#include "corpus/identifiers.hpp"

#include "corpus/corpus_text.hpp"

namespace corpus {

base::Result<std::string, std::string> corpus_student_id(std::string_view kid_id) {
  constexpr std::string_view k_prefix = "kid_";
  const auto invalid = [&] { return base::fail("invalid kid_id: " + std::string(kid_id)); };
  if (kid_id.size() <= k_prefix.size() || kid_id.substr(0, k_prefix.size()) != k_prefix) return invalid();
  const auto number = text::parse_u8(kid_id.substr(k_prefix.size()));
  if (!number) return invalid();
  std::string digits = std::to_string(number.value());
  // The stem leaves room for two digits: kid_7 becomes "07", which completes the usual 36
  // characters.
  if (digits.size() < 2) digits.insert(0, 1, '0');
  return std::string(k_corpus_student_id_prefix) + digits;
}

}  // namespace corpus
