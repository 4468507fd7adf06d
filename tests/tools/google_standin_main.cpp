// The Google stand-in as a program of its own, for harness runs by hand or
// from scripts: `lf_google_standin [--calendar SUB JSON]...` prints its base
// URL on the first line of standard output, then serves until standard input
// closes. Pass the URL to lf_invoke with --set google.base_url=URL.
//
// Each --calendar adds an item (a JSON object with an "id") to the calendar
// list of the account SUB; the default sign-in is the account 109876543210.
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "support/google_standin.hpp"

int main(int argc, char** argv) {
  test_support::GoogleStandIn google;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--calendar" && i + 2 < argc) {
      google.add_calendar(argv[i + 1], argv[i + 2]);
      i += 2;
      continue;
    }
    std::cerr << "usage: lf_google_standin [--calendar SUB JSON]...\n";
    return 2;
  }
  std::cout << google.base_url() << std::endl;
  // Serves until whoever started it closes our input.
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
  }
  return 0;
}
