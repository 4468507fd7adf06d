/*
 * Covers how a request path becomes an embedded asset and what goes with it: the page's script
 * hashes, Brotli decoding, the hash form used in the policy, and the MIME type. The asset sets are
 * built from the small constant tables below, whose keys decide the result of resolve(). The
 * remaining functions are called directly with literal input.
 */
#include "platform/gtk/asset_set.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

using platform::gtk::AssetSet;
using platform::gtk::EmbeddedAsset;

// "hello brotli" as one complete Brotli stream.
const std::string k_stream("\x8b\x05\x80\x68\x65\x6c\x6c\x6f\x20\x62\x72\x6f\x74\x6c\x69\x03", 16);

constexpr std::array<EmbeddedAsset, 4> k_assets = {{
    {"/index.html", "i"},
    {"/_shell.html", "s"},
    {"/guide.html", "g"},
    {"/docs/index.html", "d"},
}};
constexpr std::array<std::string_view, 2> k_page = {"'sha256-a'", "'sha256-b'"};
constexpr std::array<platform::gtk::PageHashes, 1> k_pages = {{{"/index.html", k_page}}};

struct ResolveCase {
  std::string name;
  std::string path;
  std::string served;
};

class ResolveAsset : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveAsset, FallsBackToThePage) {
  const AssetSet set{k_assets, k_pages, {}};
  const auto* asset = set.resolve(GetParam().path);
  // Stops the test here on null, before the next line dereferences the pointer.
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->key, GetParam().served);
}

// For "/guide" there is no such key, but "/guide.html" exists and is served; "/docs" leads to
// "/docs/index.html" with or without the final slash. A path that matches nothing, even a script,
// gets "/index.html" instead of null.
INSTANTIATE_TEST_SUITE_P(Cases, ResolveAsset,
                         testing::Values(ResolveCase{"Root", "/", "/index.html"},
                                         ResolveCase{"Exact", "/_shell.html", "/_shell.html"},
                                         ResolveCase{"HtmlAppended", "/guide", "/guide.html"},
                                         ResolveCase{"FolderIndex", "/docs", "/docs/index.html"},
                                         ResolveCase{"FolderIndexWithSlash", "/docs/", "/docs/index.html"},
                                         ResolveCase{"Route", "/dashboard/scheduling", "/index.html"},
                                         ResolveCase{"MissingScript", "/assets/gone-abcdefgh.js", "/index.html"}),
                         [](const auto& info) { return info.param.name; });

TEST(AssetSet, PageHashesBelongToPagesOnly) {
  const AssetSet set{k_assets, k_pages, {}};
  EXPECT_EQ(set.hashes_of_page("/index.html").size(), 2u);
  EXPECT_TRUE(set.hashes_of_page("/assets/index-abcdefgh.js").empty());
}

// The fallback page itself must be in the set, so an empty set yields null and callers have to
// check for it.
TEST(AssetSet, WithoutAnyPageNothingResolves) {
  const AssetSet set{};
  EXPECT_EQ(set.resolve("/"), nullptr);
}

TEST(DecompressBrotli, DecodesOneCompleteStreamOnly) {
  const auto whole = platform::gtk::decompress_brotli(k_stream);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole.value(), "hello brotli");

  // Half of the 16 bytes: a truncated stream is an error, not a shorter result.
  const auto cut = platform::gtk::decompress_brotli(k_stream.substr(0, 8));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "Brotli stream ends early");

  const auto trailing = platform::gtk::decompress_brotli(k_stream + "x");
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error(), "bytes after the end of the Brotli stream");

  EXPECT_FALSE(platform::gtk::decompress_brotli("\xff\xff\xff\xff"));
}

TEST(CspSha256, IsThePolicySourceForm) {
  EXPECT_EQ(platform::gtk::csp_sha256(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
  // The 32-byte digest takes 44 Base64 characters; with the 8 of 'sha256- and the closing quote
  // that makes 53.
  EXPECT_EQ(platform::gtk::csp_sha256("x").size(), 53u);
}

TEST(MimeTypeFor, NamesTheServedKinds) {
  EXPECT_EQ(platform::gtk::mime_type_for("/assets/index-AbC.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(platform::gtk::mime_type_for("/index.html"), "text/html; charset=utf-8");
  // The extension is matched without regard to case.
  EXPECT_EQ(platform::gtk::mime_type_for("/assets/font.WOFF2"), "font/woff2");
  EXPECT_EQ(platform::gtk::mime_type_for("/thumbnails/a.jpg"), "image/jpeg");
  // The dot belongs to the folder name, so this path has no extension and gets the generic type.
  EXPECT_EQ(platform::gtk::mime_type_for("/a.dir/noextension"), "application/octet-stream");
}

}  // namespace
