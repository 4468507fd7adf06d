// Listing one calendar's events, 40 pages of 250, from the Google stand-in on
// loopback: our listing (fetch, strict parse, filters, mapping) against curl
// and jq doing the same fetches, filters and mapping, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "http_client/http_client.hpp"
#include "integrations/google_calendar/event_listing.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "integrations/google_calendar/state.hpp"
#include "support/google_standin.hpp"

namespace {

namespace gc = integrations::google_calendar;
using bench::Clock;

// Only the product of these two is used here, as the number of events to make: 10,000.
constexpr int k_pages = 40;
constexpr int k_events_per_page = 250;
constexpr const char* k_account = "109876543210";
constexpr const char* k_calendar = "school-shoots@group.calendar.google.com";
constexpr const char* k_time_min = "2026-01-01T00:00:00+01:00";
constexpr const char* k_time_max = "2027-01-01T00:00:00+01:00";

// Events shaped like a real calendar's: timed and all-day ones, some free
// time, some declined by the user, attendees, links and extra members.
std::vector<std::string> calendar_events() {
  std::vector<std::string> events;
  for (int i = 0; i < k_pages * k_events_per_page; ++i) {
    const std::string n = std::to_string(i);
    // Days run from 10 to 27, always two digits, so no zero padding is needed. The all-day end
    // below is one day later, at most the 28th, because a calendar's end date is exclusive.
    const std::string day = std::to_string(10 + i % 18);
    std::string event = R"({"kind":"calendar#event","etag":"\"3381)" + n + R"(\"","id":"evt)" + n +
                        R"(","status":"confirmed","htmlLink":"https://www.google.com/calendar/event?eid=ZXZ0)" + n +
                        R"(","created":"2025-11-02T10:00:00.000Z","updated":"2025-11-02T10:00:00.000Z","summary":"Picture day )" + n +
                        R"(","creator":{"email":"ada@example.com","self":true},"organizer":{"email":"ada@example.com","self":true},)";
    // Every seventh event is all-day. The steps 7, 11 and 13 share no factor, so the cases also
    // occur together: event 77 is both all-day and free time.
    if (i % 7 == 0)
      event += R"("start":{"date":"2026-03-)" + day + R"("},"end":{"date":"2026-03-)" + std::to_string(11 + i % 18) + R"("},)";
    else
      event += R"("start":{"dateTime":"2026-03-)" + day + R"(T09:00:00+01:00","timeZone":"Europe/Berlin"},"end":{"dateTime":"2026-03-)" +
               day + R"(T10:30:00+01:00","timeZone":"Europe/Berlin"},)";
    // Of the 10,000 events 910 are marked free and 770 declined, with 70 being both. The filters
    // therefore drop 1,610 and leave 8,390.
    if (i % 11 == 0) event += R"("transparency":"transparent",)";
    event += R"("attendees":[{"email":"office@school.example","responseStatus":"accepted"},{"email":"ada@example.com","self":true,"responseStatus":")";
    event += i % 13 == 0 ? "declined" : "accepted";
    event += R"("}],"reminders":{"useDefault":true},"eventType":"default"})";
    events.push_back(std::move(event));
  }
  return events;
}

// The same work as the listing, done by curl and jq page after page.
std::string reference_script(const std::string& base_url, const std::string& token, const std::string& out) {
  // Keeps events that block time, weren't declined by the user and have both ends. `//` falls back
  // to the plain date when dateTime is absent, and the same absence sets allDay.
  const std::string filter =
      R"([.items[]? | select(.transparency != "transparent")
        | select(any(.attendees[]?; .self == true and .responseStatus == "declined") | not)
        | select(.start != null and .end != null)
        | select((.start.dateTime // .start.date) != null and (.end.dateTime // .end.date) != null)
        | {id, accountId: $a, calendarId: $c, title: (.summary // ""), start: (.start.dateTime // .start.date),
           end: (.end.dateTime // .end.date), allDay: (.start.dateTime == null), htmlLink: (.htmlLink // "")}])";
  // One scratch file, overwritten for each page, because jq reads it twice: for the events and for
  // the next page token.
  const std::string page = out + ".page";
  // The output is emptied first, so repeated runs don't pile up. `curl -f` turns HTTP errors into
  // a failure that `set -e` acts on. The final test may fail without ending the script, since `set
  // -e` ignores a failing command before `&&`. The token is URL-encoded and appended with `&`
  // because the base URL already holds a query.
  return "set -e; base='" + base_url + "'; tok=''; : > '" + out + "'; while :; do "
         "if [ -z \"$tok\" ]; then url=\"$base\"; else url=\"$base&pageToken=$tok\"; fi; "
         "curl -sf -H 'Authorization: Bearer " + token + "' \"$url\" > '" + page + "'; "
         "jq -c --arg a " + k_account + " --arg c '" + k_calendar + "' '" + filter + "' '" + page + "' >> '" + out + "'; "
         "tok=$(jq -r '.nextPageToken // \"\" | @uri' '" + page + "'); "
         "[ -z \"$tok\" ] && break; done";
}

void BM_google_event_listing_40_pages(benchmark::State& state) {
  static test_support::GoogleStandIn google;
  static const bool filled = [] {
    google.add_events(k_calendar, calendar_events());
    return true;
  }();
  (void)filled;
  const std::string token = google.issue_access_token(k_account, std::chrono::hours(1));
  const auto endpoints = gc::GoogleEndpoints::all_at(google.base_url());
  // The same calendar and time window that are passed to fetch_events_for_calendar below. Values
  // are percent-encoded because the calendar id contains `@` and the times contain `+`, which a
  // query may read as a space.
  const std::string base_url = endpoints.api_base + "/calendar/v3/calendars/" + gc::percent_encode(k_calendar) +
                               "/events?singleEvents=true&orderBy=startTime&timeMin=" + gc::percent_encode(k_time_min) +
                               "&timeMax=" + gc::percent_encode(k_time_max);
  const std::string out = bench::bench_file("google_events_reference.jsonl");
  const double reference = bench::median_seconds(reference_script(base_url, token, out));
  if (reference == 0) return state.SkipWithError("curl + jq failed");

  std::size_t listed = 0;
  // The clock spans the whole loop, so ours is a mean per listing, while the reference is a
  // median.
  const auto start = Clock::now();
  for (auto _ : state) {
    auto events = gc::fetch_events_for_calendar(http_client::api(), endpoints, token, k_account, k_calendar, k_time_min,
                                                k_time_max);
    if (!events) return state.SkipWithError(events.error().message().c_str());
    listed = events.value().size();
    benchmark::DoNotOptimize(events);
  }
  const double ours = bench::seconds_since(start) / static_cast<double>(state.iterations());
  // The jq filter keeps 8,390 events, which is the number to compare this with. A different count
  // means the two sides didn't do the same work.
  state.counters["events"] = static_cast<double>(listed);
  state.counters["speed_vs_curl_jq"] = reference / ours;  // 1.0 = as fast as curl + jq
}
BENCHMARK(BM_google_event_listing_40_pages)->Unit(benchmark::kMillisecond);

}  // namespace
