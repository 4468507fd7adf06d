/*
 * Turns a cleanup's results into JSON, its errors into text and command errors, and a JSON
 * argument into an originals policy. The summary's conversion relies on the outcome's for each
 * photo. For a refusal, to_command_error takes its words from message(), which in turn formats the
 * paths with debug_path_list, and attaches the same paths as data. No state is kept between calls,
 * so they may come in any order.
 */
#include "imaging/finalize/cleanup_types.hpp"

#include <nlohmann/json.hpp>

#include <limits>

#include "base/utf8.hpp"

namespace imaging::finalize::cleanup {
namespace {

std::string_view kind_text(PhotoOutcome::Kind kind) {
  switch (kind) {
    case PhotoOutcome::Kind::Deleted: return "deleted";
    case PhotoOutcome::Kind::KeptOriginal: return "keptOriginal";
    case PhotoOutcome::Kind::SourceUnreachable: return "sourceUnreachable";
    case PhotoOutcome::Kind::ProtectedFixture: return "protectedFixture";
    case PhotoOutcome::Kind::PublishedGallery: return "publishedGallery";
    case PhotoOutcome::Kind::TrashFailed: return "trashFailed";
  }
  return "deleted";
}

// Joins several lambdas into one callable for std::visit: the using line puts their call operators
// into one overload set, and the alternative held picks among them. An alternative that no lambda
// accepts does not compile, so a new kind of CleanupError has to be handled in both visits below.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

// The room left above `a` is compared with `b` before adding, because the sum itself could wrap.
// With a = max - 1 the room is 1: b = 1 gives exactly max, while b = 3 is held at max.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Fields that do not belong to the outcome's kind are left out rather than written as zero or
// empty text, so a reader has to look at `kind` first.
void to_json(nlohmann::ordered_json& out, const PhotoOutcome& outcome) {
  out = nlohmann::ordered_json::object();
  out["kind"] = kind_text(outcome.kind);
  switch (outcome.kind) {
    case PhotoOutcome::Kind::Deleted:
    case PhotoOutcome::Kind::KeptOriginal:
      out["bytes_recovered"] = outcome.bytes_recovered;
      break;
    case PhotoOutcome::Kind::TrashFailed:
      out["path"] = outcome.path;
      out["reason"] = outcome.reason;
      break;
    default:
      out["path"] = outcome.path;
      break;
  }
}

void to_json(nlohmann::ordered_json& out, const CleanupSummary& summary) {
  out = nlohmann::ordered_json::object();
  out["totalRejected"] = summary.total_rejected;
  out["manifestRowsDeleted"] = summary.manifest_rows_deleted;
  out["bytesRecovered"] = summary.bytes_recovered;
  out["deletedCount"] = summary.deleted_count;
  out["keptOriginalCount"] = summary.kept_original_count;
  out["sourceUnreachableCount"] = summary.source_unreachable_count;
  out["protectedFixtureCount"] = summary.protected_fixture_count;
  out["publishedSkippedCount"] = summary.published_skipped_count;
  out["trashFailedCount"] = summary.trash_failed_count;
  auto per_photo = nlohmann::ordered_json::array();
  // Each entry is a pair such as ["p1", {"kind": "keptOriginal", "bytes_recovered": 0}]. An array
  // of pairs keeps the processing order and, unlike an object keyed by id, would keep a repeated
  // id.
  for (const auto& [id, outcome] : summary.per_photo) per_photo.push_back(nlohmann::ordered_json::array({id, outcome}));
  out["perPhoto"] = std::move(per_photo);
  out["seedDryRun"] = summary.seed_dry_run;
}

std::string debug_path_list(const std::vector<std::string>& paths) {
  std::string out = "[";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) out += ", ";
    out += base::debug_quote(paths[i]);
  }
  return out + "]";
}

std::string CleanupError::message() const {
  return std::visit(
      Overloaded{
          [](const SourceUnmounted& e) {
            return "cannot trash originals: source volume(s) unmounted: " + debug_path_list(e.paths);
          },
          [](const TrashNotRecoverable& e) {
            return "cannot trash originals: " + debug_path_list(e.paths) +
                   " live on a volume with no recoverable Trash — delete them manually or move them to an "
                   "internal drive first";
          },
          [](const ManifestFailure& e) { return e.error.message(); },
      },
      value);
}

errors::CommandError to_command_error(const CleanupError& error) {
  using errors::CommandErrorCode;
  // The refusal lambdas capture `error` because message() belongs to the whole CleanupError, while
  // the paths sit in the alternative.
  return std::visit(Overloaded{
                        [&](const CleanupError::SourceUnmounted& e) {
                          errors::CommandError out(CommandErrorCode::SourceUnmounted, error.message());
                          out.paths = e.paths;
                          return out;
                        },
                        [&](const CleanupError::TrashNotRecoverable& e) {
                          errors::CommandError out(CommandErrorCode::TrashNotRecoverable, error.message());
                          out.paths = e.paths;
                          return out;
                        },
                        [](const CleanupError::ManifestFailure& e) { return errors::to_command_error(e.error); },
                    },
                    error.value);
}

}  // namespace imaging::finalize::cleanup

base::Result<imaging::finalize::cleanup::OriginalsPolicy, std::string>
lib::ArgReader<imaging::finalize::cleanup::OriginalsPolicy>::read(const Json& value) {
  using imaging::finalize::cleanup::OriginalsPolicy;
  // Both accepted shapes are reduced to a name, which is then matched exactly, case included. The
  // size check comes before begin(), so an empty object is never dereferenced; {"keepOriginals":
  // 1} fails on its shape, "KeepOriginals" as an unknown variant.
  std::string name;
  if (value.is_string()) {
    name = value.get<std::string>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    name = value.begin().key();
  } else {
    return base::fail(std::string("expected \"keepOriginals\" or \"alsoTrashOriginals\""));
  }
  if (name == "keepOriginals") return OriginalsPolicy::KeepOriginals;
  if (name == "alsoTrashOriginals") return OriginalsPolicy::AlsoTrashOriginals;
  return base::fail("unknown variant `" + name + "`, expected `keepOriginals` or `alsoTrashOriginals`");
}
