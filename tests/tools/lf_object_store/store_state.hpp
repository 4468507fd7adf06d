#pragma once
// The inside of `ObjectStore`, shared by its object side (object_store.cpp)
// and its service side (gallery_calls.cpp). Everything below `mutex` is
// guarded by it.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "tools/lf_object_store/object_store.hpp"

namespace lf_object_store {

struct ObjectStore::Impl {
  explicit Impl(Options chosen);

  /// Waits `duration` unless the stand-in stops first.
  void pause(std::chrono::milliseconds duration);
  void log(LoggedRequest entry);

  // Service side.
  void presign(const httplib::Request& request, httplib::Response& response);
  void replace_presign(const httplib::Request& request, httplib::Response& response);
  void complete(const httplib::Request& request, httplib::Response& response);

  // Object side.
  void put(const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader);

  /// A presigned PUT URL for `key` that expires at `expires` (Unix seconds).
  std::string sign(const std::string& key, const std::string& content_md5, std::int64_t expires) const;

  const Options options;
  const std::string signing_key;  // never leaves the stand-in
  const std::string url_secret;
  std::string base_url;  // set by start()
  httplib::Server server;
  std::thread thread;

  std::mutex mutex;
  std::condition_variable stopping_cv;
  bool stopping = false;
  std::map<std::string, std::deque<Fault>> faults;
  std::vector<LoggedRequest> requests;
  int puts_in_flight = 0;
  int peak_puts_in_flight = 0;
  std::map<std::string, StoredObject> objects;
  std::map<std::string, CloudPhoto> photos;
  std::map<std::string, std::vector<std::string>> galleries;  // gallery id -> its cloud photo ids
  std::uint64_t next_photo = 1;
};

/// Seconds since the Unix epoch.
std::int64_t unix_now();

/// A request as the log records it, before its answer is known.
LoggedRequest logged(const httplib::Request& request);

}  // namespace lf_object_store
