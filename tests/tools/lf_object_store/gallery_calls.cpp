// The service's gallery-upload calls of `ObjectStore`: presign,
// replace-presign and complete.
#include <ctime>
#include <regex>

#include <nlohmann/json.hpp>

#include "tools/lf_object_store/digests.hpp"
#include "tools/lf_object_store/file_rules.hpp"
#include "tools/lf_object_store/store_state.hpp"

namespace lf_object_store {
namespace {

using nlohmann::json;

// Bounds both the files of a presign call and the photo ids of a complete call. The messages below
// spell the number out and must change with it.
constexpr std::size_t k_max_files = 200;

// One refused value: the JSON path that leads to it, such as ["files", 0, "sizeBytes"], and the
// reason in words.
struct Issue {
  json path;
  std::string message;
};

std::string rfc3339(std::int64_t unix_seconds) {
  const std::time_t time = static_cast<std::time_t>(unix_seconds);
  std::tm utc{};
  // gmtime_r fills the caller's own struct, where gmtime would share one between the server's
  // threads. For example 0 seconds gives 1970-01-01T00:00:00Z.
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void send_json(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

// The body is {"error": {"code", "message"}}, and "issues" is added only when there are some, so a
// 404 carries no empty list.
void send_error(httplib::Response& response, int status, const std::string& code, const std::string& message,
                const std::vector<Issue>& issues = {}) {
  json error = {{"code", code}, {"message", message}};
  if (!issues.empty()) {
    error["issues"] = json::array();
    for (const auto& issue : issues)
      error["issues"].push_back({{"path", issue.path}, {"code", "invalid"}, {"message", issue.message}});
  }
  send_json(response, status, {{"error", error}});
}

bool is_content_md5(const json& value) {
  // 22 characters and "==" are the 24 that Base64 makes of 16 bytes. The regex is built once, on
  // first use, and only read afterwards.
  static const std::regex k_form("[A-Za-z0-9+/]{22}==");
  return value.is_string() && std::regex_match(value.get_ref<const std::string&>(), k_form);
}

bool is_size(const json& value) {
  // The parser stores non-negative integers as unsigned, so -1, 1.0 and "1" fail the type test
  // before a value is read.
  return value.is_number_unsigned() && value.get<std::uint64_t>() >= 1 &&
         value.get<std::uint64_t>() <= k_max_upload_bytes;
}

// The "files" array of a presign body, or the issue that refuses it whole.
const json* files_of(const json& body, std::vector<Issue>& issues) {
  // A body that failed to parse is a discarded value, not an object, and is refused here along
  // with the wrong shapes. The order of the tests matters, since a key may be looked up only in an
  // object that contains it.
  if (!body.is_object() || !body.contains("files") || !body["files"].is_array() || body["files"].empty() ||
      body["files"].size() > k_max_files) {
    issues.push_back({json::array({"files"}), "files must be an array of 1 to 200 entries"});
    return nullptr;
  }
  return &body["files"];
}

// Checks the keys common to both presign calls.
void check_upload(const json& file, std::size_t index, bool jpeg_only, std::vector<Issue>& issues) {
  // Builds the path of one key in one entry, so each issue points at the exact value.
  const auto at = [index](const char* key) { return json::array({"files", index, key}); };
  // The three checks are independent and add their own issues, so one answer can report a bad
  // type, size and MD5 together. Within each check, contains comes first because operator[] on a
  // const object requires the key to exist.
  if (!file.contains("contentType") || !file["contentType"].is_string() ||
      !is_accepted_content_type(file["contentType"].get<std::string>()) ||
      (jpeg_only && file["contentType"] != "image/jpeg"))
    issues.push_back({at("contentType"), jpeg_only ? "contentType must be image/jpeg"
                                                   : "contentType must be image/jpeg, image/png or image/webp"});
  if (!file.contains("sizeBytes") || !is_size(file["sizeBytes"]))
    issues.push_back({at("sizeBytes"), "sizeBytes must be an integer from 1 to 104857600"});
  if (!file.contains("contentMd5") || !is_content_md5(file["contentMd5"]))
    issues.push_back({at("contentMd5"), "contentMd5 must be a Base64 MD5"});
}

json slot_json(const CloudPhoto& photo, const std::string& url, std::int64_t expires) {
  return {{"photoId", photo.id},
          {"s3Key", photo.key},
          {"presignedUrl", url},
          {"contentMd5", photo.content_md5},
          {"expiresAt", rfc3339(expires)}};
}

// The log entry of a call whose body is kept.
LoggedRequest logged_with_body(const httplib::Request& request) {
  // The plain entry holds only method, path, query and headers; the body, its size and its MD5 are
  // added here because these calls receive the body whole.
  LoggedRequest entry = logged(request);
  entry.body = request.body;
  entry.body_size = request.body.size();
  entry.body_md5 = md5_base64(request.body);
  return entry;
}

// The files of a presign call's body, each checked by `check_file` (which
// is not called for an entry that is no object); null once the call has been
// answered: 404 for a gallery id that is not plain, 400 with every issue.
template <class CheckFile>
const json* checked_files(const std::string& gallery_id, const json& body, const char* what,
                          httplib::Response& response, CheckFile check_file) {
  // The id becomes a segment of the object key, so it is checked before anything else. A bad one
  // is answered with 404 even when the body is wrong too.
  if (!is_plain_id(gallery_id)) {
    send_error(response, 404, "NOT_FOUND", "no such gallery");
    return nullptr;
  }
  std::vector<Issue> issues;
  const json* files = files_of(body, issues);
  if (files != nullptr) {
    for (std::size_t i = 0; i < files->size(); ++i) {
      const json& file = (*files)[i];
      if (!file.is_object())
        issues.push_back({json::array({"files", i}), "each file must be an object"});
      else
        check_file(file, i, issues);
    }
  }
  // With no issues, files cannot be null, because files_of adds an issue whenever it returns null.
  // The pointer leads into the caller's body, which must outlive its use.
  if (issues.empty()) return files;
  send_error(response, 400, "VALIDATION_ERROR", std::string("invalid ") + what + " request", issues);
  return nullptr;
}

}  // namespace

// Checks every file first and only then reserves photos, so a call with one bad entry creates
// none. Each accepted file gets a new id, an object key and a signed URL, in the order of the
// request; no object is stored until the client PUTs to that URL.
void ObjectStore::Impl::presign(const httplib::Request& request, httplib::Response& response) {
  LoggedRequest entry = logged_with_body(request);
  const std::string gallery_id = request.matches[1];
  // With exceptions switched off, bad JSON yields a discarded value, which files_of turns into a
  // 400.
  const json body = json::parse(request.body, nullptr, false);
  const auto check_file = [](const json& file, std::size_t i, std::vector<Issue>& issues) {
    if (!file.contains("filename") || !file["filename"].is_string())
      issues.push_back({json::array({"files", i, "filename"}), "filename must be a string"});
    else if (const auto problem = filename_problem(file["filename"].get<std::string>()))
      issues.push_back({json::array({"files", i, "filename"}), *problem});
    check_upload(file, i, false, issues);
    // The last two keys are optional: when absent they raise no issue, but when present they must
    // have the right type, because they are read below without another check.
    if (file.contains("studentId") && !file["studentId"].is_string())
      issues.push_back({json::array({"files", i, "studentId"}), "studentId must be a string"});
    if (file.contains("manualStudentOverride") && !file["manualStudentOverride"].is_boolean())
      issues.push_back({json::array({"files", i, "manualStudentOverride"}), "manualStudentOverride must be a boolean"});
  };
  if (const json* files = checked_files(gallery_id, body, "presign", response, check_file)) {
    const std::int64_t expires = unix_now() + options.url_lifetime.count();
    json slots = json::array();
    // Held for the whole batch, so its ids are consecutive and other calls see all of its photos
    // or none. sign takes no lock and may be called under it.
    const std::lock_guard lock(mutex);
    for (const json& file : *files) {
      CloudPhoto photo;
      photo.id = "cph-" + std::to_string(next_photo++);
      photo.gallery_id = gallery_id;
      photo.content_type = file["contentType"].get<std::string>();
      // With next_photo at 7, gallery "g1" and a PNG this gives "galleries/g1/cph-7.png". The
      // plain gallery id keeps the key within what sign accepts; otherwise it would throw.
      photo.key = "galleries/" + gallery_id + "/" + photo.id + extension_for(photo.content_type);
      photo.filename = file["filename"].get<std::string>();
      photo.size_bytes = file["sizeBytes"].get<std::uint64_t>();
      photo.content_md5 = file["contentMd5"].get<std::string>();
      if (file.contains("studentId")) photo.student_id = file["studentId"].get<std::string>();
      photo.manual_student_override = file.value("manualStudentOverride", false);
      slots.push_back(slot_json(photo, sign(photo.key, photo.content_md5, expires), expires));
      // The gallery's list and the photo map are filled under the same lock, and complete relies
      // on each listed id being in the map.
      galleries[gallery_id].push_back(photo.id);
      photos.emplace(photo.id, photo);
    }
    send_json(response, 200, {{"data", slots}});
  }
  // The status is read after either outcome has been sent. The lock has ended with the block
  // above, which it must, because log takes the same mutex.
  entry.status = response.status;
  log(std::move(entry));
}

// Hands out fresh URLs for photos that already exist, so new bytes can be put under the old key.
// Only JPEG is accepted, whatever type the photo was first presigned with.
void ObjectStore::Impl::replace_presign(const httplib::Request& request, httplib::Response& response) {
  LoggedRequest entry = logged_with_body(request);
  const std::string gallery_id = request.matches[1];
  const json body = json::parse(request.body, nullptr, false);
  const auto check_file = [](const json& file, std::size_t i, std::vector<Issue>& issues) {
    if (!file.contains("photoId") || !file["photoId"].is_string())
      issues.push_back({json::array({"files", i, "photoId"}), "photoId must be a string"});
    check_upload(file, i, true, issues);
  };
  if (const json* files = checked_files(gallery_id, body, "replace-presign", response, check_file)) {
    const std::int64_t expires = unix_now() + options.url_lifetime.count();
    json slots = json::array();
    const std::lock_guard lock(mutex);
    for (const json& file : *files) {
      const auto found = photos.find(file["photoId"].get<std::string>());
      // An unknown photo, or one of another gallery, is passed over without an error, so the
      // answer may hold fewer slots than the request had files. Callers must match slots by
      // photoId, not by position.
      if (found == photos.end() || found->second.gallery_id != gallery_id) continue;
      CloudPhoto& photo = found->second;
      // Only the size and MD5 change; id, key and confirmed state stay. complete compares the
      // stored object with this new MD5, so the earlier bytes no longer match an unconfirmed
      // photo.
      photo.size_bytes = file["sizeBytes"].get<std::uint64_t>();
      photo.content_md5 = file["contentMd5"].get<std::string>();
      slots.push_back(slot_json(photo, sign(photo.key, photo.content_md5, expires), expires));
    }
    send_json(response, 200, {{"data", {{"slots", slots}}}});
  }
  entry.status = response.status;
  log(std::move(entry));
}

// Confirms the photos whose objects have arrived with the announced MD5, and sorts each requested
// id into confirmed or skipped with a reason. One bad id does not fail the call, and an empty list
// is accepted and just reports the gallery.
void ObjectStore::Impl::complete(const httplib::Request& request, httplib::Response& response) {
  LoggedRequest entry = logged_with_body(request);
  const std::string gallery_id = request.matches[1];
  const json body = json::parse(request.body, nullptr, false);
  bool ids_ok = body.is_object() && body.contains("photoIds") && body["photoIds"].is_array() &&
                body["photoIds"].size() <= k_max_files;
  if (ids_ok)
    for (const json& id : body["photoIds"]) ids_ok = ids_ok && id.is_string();
  if (!is_plain_id(gallery_id)) {
    send_error(response, 404, "NOT_FOUND", "no such gallery");
  } else if (!ids_ok) {
    send_error(response, 400, "VALIDATION_ERROR", "invalid complete request",
               {{json::array({"photoIds"}), "photoIds must be an array of at most 200 texts"}});
  } else {
    json confirmed = json::array();
    json skipped = json::array();
    const std::lock_guard lock(mutex);
    for (const json& id_value : body["photoIds"]) {
      const std::string id = id_value.get<std::string>();
      const auto found = photos.find(id);
      const auto skip = [&](const char* reason) { skipped.push_back({{"id", id}, {"reason", reason}}); };
      // A photo of another gallery gets the same reason as one that does not exist.
      if (found == photos.end() || found->second.gallery_id != gallery_id) {
        skip("not_found");
        continue;
      }
      CloudPhoto& photo = found->second;
      const auto stored = objects.find(photo.key);
      // Tested before the object is looked at, so a confirmed photo stays "already_uploaded" even
      // if its object is gone. An id given twice in one call is confirmed the first time and
      // skipped the second.
      if (photo.confirmed) {
        skip("already_uploaded");
      } else if (stored == objects.end()) {
        skip("not_found");
      } else if (stored->second.content_md5 != photo.content_md5) {
        skip("unknown");
      } else {
        photo.confirmed = true;
        confirmed.push_back(id);
      }
    }
    std::size_t photo_count = 0;
    // Counts confirmed photos over the whole gallery, not just this call: two confirmed earlier
    // and one now give 3. A gallery never presigned gets an empty list here and counts 0.
    for (const auto& id : galleries[gallery_id]) photo_count += photos[id].confirmed ? 1 : 0;
    const json gallery = {{"id", gallery_id}, {"status", "uploading"}, {"photoCount", photo_count}};
    send_json(response, 200, {{"data", gallery}, {"meta", {{"confirmed", confirmed}, {"skipped", skipped}}}});
  }
  entry.status = response.status;
  log(std::move(entry));
}

}  // namespace lf_object_store
