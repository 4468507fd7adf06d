#pragma once
// One session window per kid of a corpus, so that the application buckets
// every photo of the kid to the kid's student.
#include <string>
#include <vector>

#include "base/result.hpp"
#include "corpus/corpus_csv.hpp"

namespace tools::engagement_seeder {

struct KidWindow {
  std::string student_id;
  std::string earliest;  // the smallest capture time of the kid's rows
  std::string latest;    // the largest one
  std::string end;       // one second after `latest`: windows end exclusively
};

/// The windows in byte order of the kid ids; capture times are compared as
/// text. Fails with "invalid kid_id: {}" for a kid that has no student id,
/// and names a latest capture time that is not an RFC 3339 time.
base::Result<std::vector<KidWindow>, std::string> compute_kid_windows(const std::vector<corpus::CorpusRow>& rows);

}  // namespace tools::engagement_seeder
