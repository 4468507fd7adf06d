/*
 * Checks how an installed model is judged against the digest in its `.sha256` sidecar, and which
 * of the two files survive the verdict. The main test walks a table: each row gets a fresh folder
 * with the same model bytes and its own kind of sidecar, runs the check once, then looks at the
 * result and at the disk. The other tests call the digest comparison, the sidecar naming, the pin
 * lookup and the filename check directly.
 */
#include "imaging/model_install/verify.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "hashing/file_hash.hpp"
#include "imaging/model_install/catalogue.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace imaging::model_install {
namespace {

using test_support::write_text;
namespace fs = std::filesystem;

// The verdict and the kept flags are separate because an unusable model has two outcomes: a
// mismatch or a missing sidecar removes it, while a sidecar that can't be read leaves both in
// place.
struct VerifyCase {
  std::string name;
  std::optional<std::string> sidecar;  // none: no sidecar; "<dir>": a folder in its place
  bool usable;
  bool model_kept;
  bool sidecar_kept;
};

TEST(InstalledModelCheck, TrustsTheSidecarAndRemovesWhatFailsIt) {
  test_support::TempDir scratch;
  write_text(scratch.path() / "m", "model bytes");
  const std::string digest = hashing::sha256_file(scratch.path() / "m").value();
  std::string upper = digest;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<VerifyCase> cases = {
      {"Matching", digest, true, true, true},
      {"TrailingLineEnd", digest + "\n", true, true, true},
      {"UpperCase", upper, true, true, true},
      {"Mismatch", std::string(64, '0'), false, false, false},
      {"NoSidecar", std::nullopt, false, false, false},
      {"UnreadableSidecar", "<dir>", false, true, true},
  };
  for (const auto& c : cases) {
    test_support::TempDir dir;
    write_text(dir.path() / "m.onnx", "model bytes");
    const auto sidecar = dir.path() / "m.onnx.sha256";
    // An empty optional compares unequal to the text, so NoSidecar passes both branches and
    // nothing is written.
    if (c.sidecar == "<dir>")
      fs::create_directory(sidecar);
    else if (c.sidecar)
      write_text(sidecar, *c.sidecar);
    EXPECT_EQ(verify_installed_model(dir.path(), "m.onnx"), c.usable) << c.name;
    EXPECT_EQ(fs::exists(dir.path() / "m.onnx"), c.model_kept) << c.name;
    EXPECT_EQ(fs::exists(sidecar), c.sidecar_kept) << c.name;
  }
}

TEST(InstalledModelCheck, ComparesDigestsOfEqualLengthIgnoringCase) {
  EXPECT_TRUE(digests_equal("abcDEF", "ABCdef"));
  EXPECT_FALSE(digests_equal("abc", "abcd"));
  EXPECT_FALSE(digests_equal("abc", "abd"));
  EXPECT_EQ(sidecar_path_for("/m/expression.onnx"), fs::path("/m/expression.onnx.sha256"));
}

TEST(ModelCatalogue, PinsFourModelsAndRefusesOtherIdsAndNames) {
  const auto shipped = shipped_model_catalogue();
  const auto catalogue = model_catalogue();
  // These sizes are asserted, not just expected, because the loop and the fixed index 2 below
  // would otherwise read past the end.
  ASSERT_EQ(shipped.size(), 4u);
  ASSERT_EQ(catalogue.size(), 4u);
  // This build's catalogue (a local build's stand-in models) names the same
  // files as the shipped one; the real eye-state model is pinned in both.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(catalogue[i].id, shipped[i].id);
    EXPECT_EQ(catalogue[i].local_filename, shipped[i].local_filename);
    EXPECT_EQ(catalogue[i].expected_sha256.size(), 64u);
  }
  EXPECT_EQ(shipped[2].local_filename, "open_closed_eye.onnx");
  EXPECT_EQ(catalogue[2].expected_sha256, shipped[2].expected_sha256);
  EXPECT_EQ(catalogue[2].pinned_size, 46'164u);
  std::uint64_t sum = 0;
  for (const auto& pin : catalogue) sum += pin.pinned_size;
  EXPECT_EQ(required_install_bytes(), 1'073'741'824u + sum);
  EXPECT_TRUE(require_pin("centerface"));
  // Ids are matched with their case, unlike digests.
  const auto other_case = require_pin("CenterFace");
  ASSERT_FALSE(other_case);
  EXPECT_EQ(other_case.error().json_text(),
            R"({"code":"model_unavailable","message":"model id is not in the bundled model list"})");
  // The explicit length 3 keeps the embedded NUL; from the literal alone the string would end
  // there and the name tested would be "a".
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "a/b", "a\\b", std::string("a\0b", 3)})
    EXPECT_FALSE(validate_local_filename(name)) << name;
  // Leading dots are fine: "..." and ".hidden" pass, while exactly "." and ".." are refused.
  for (const std::string name : {"expression.onnx", "...", ".hidden"}) EXPECT_TRUE(validate_local_filename(name)) << name;
}

}  // namespace
}  // namespace imaging::model_install
