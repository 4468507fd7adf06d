#include "tools/engagement_seeder/kid_windows.hpp"

#include <map>
#include <utility>

#include "base/time_fmt.hpp"
#include "corpus/identifiers.hpp"

namespace tools::engagement_seeder {
namespace {

// The application assigns a photo to a window when start <= time < end, so a
// window that ended at its kid's last capture would lose that photo on any
// later bucketing pass. The end keeps the form of the times it follows.
base::Result<std::string, std::string> one_second_after(const std::string& time) {
  auto instant = base::time_fmt::parse_rfc3339(time);
  if (!instant) return base::fail("capture_time " + time + " is not an RFC 3339 time: " + instant.error());
  auto later = instant.value();
  later.seconds += 1;
  std::string text = base::time_fmt::to_rfc3339(later);
  if (!time.empty() && (time.back() == 'Z' || time.back() == 'z') && text.ends_with("+00:00"))
    text.replace(text.size() - 6, 6, "Z");
  return text;
}

}  // namespace

base::Result<std::vector<KidWindow>, std::string> compute_kid_windows(const std::vector<corpus::CorpusRow>& rows) {
  std::map<std::string, std::pair<std::string, std::string>> ranges;
  for (const auto& row : rows) {
    auto [it, fresh] = ranges.try_emplace(row.kid_id, row.capture_time, row.capture_time);
    if (fresh) continue;
    if (row.capture_time < it->second.first) it->second.first = row.capture_time;
    if (row.capture_time > it->second.second) it->second.second = row.capture_time;
  }
  std::vector<KidWindow> windows;
  for (const auto& [kid_id, range] : ranges) {
    auto student = corpus::corpus_student_id(kid_id);
    if (!student) return base::fail(student.error());
    auto end = one_second_after(range.second);
    if (!end) return base::fail(end.error());
    windows.push_back(KidWindow{std::move(student).value(), range.first, range.second, std::move(end).value()});
  }
  return windows;
}

}  // namespace tools::engagement_seeder
