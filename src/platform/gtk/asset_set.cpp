/*
 * Finds embedded files by request path, unpacks them, and works out content types and script
 * hashes. Lookups scan the constant arrays from the front and return pointers or views into them,
 * so the caller frees nothing. A found asset still holds compressed bytes, which decompress_brotli
 * turns into the file's content. No state is kept between calls.
 */
#include "platform/gtk/asset_set.hpp"

#include <brotli/decode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>

namespace platform::gtk {

const EmbeddedAsset* AssetSet::find(std::string_view key) const {
  for (const auto& asset : assets)
    if (asset.key == key) return &asset;
  return nullptr;
}

// For "/about" the keys tried are "/about", "/about.html", "/about/index.html" and "/index.html".
// The asset found can therefore have another key, and another extension, than the path asked for.
const EmbeddedAsset* AssetSet::resolve(std::string_view path) const {
  if (const auto* hit = find(path)) return hit;
  const std::string text(path);
  if (const auto* hit = find(text + ".html")) return hit;
  // "/" + "/index.html" would never be a key; a trailing slash is dropped first.
  const std::string dir = !text.empty() && text.back() == '/' ? text.substr(0, text.size() - 1) : text;
  if (const auto* hit = find(dir + "/index.html")) return hit;
  return find("/index.html");
}

std::span<const std::string_view> AssetSet::hashes_of_page(std::string_view key) const {
  for (const auto& page : page_hashes)
    if (page.page_key == key) return page.hashes;
  return {};
}

base::Result<std::string, std::string> decompress_brotli(std::string_view stream) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return base::fail(std::string("could not create a Brotli decoder"));
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer{};
  auto available_in = stream.size();
  const auto* next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
  // This start value makes the loop run at least once, so an empty stream reaches the decoder and
  // is reported as ending early.
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    // The output window starts afresh each round, while next_in and available_in carry the input
    // position over.
    auto available_out = buffer.size();
    auto* next_out = buffer.data();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  // The error code lives in the decoder state, so the message is built before the state is
  // destroyed.
  std::string error;
  if (result == BROTLI_DECODER_RESULT_ERROR)
    error = std::string("corrupt Brotli stream: ") + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state));
  else if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT)
    error = "Brotli stream ends early";
  else if (available_in != 0)
    error = "bytes after the end of the Brotli stream";
  BrotliDecoderDestroyInstance(state);
  if (!error.empty()) return base::fail(std::move(error));
  return out;
}

std::string_view mime_type_for(std::string_view path) {
  struct Kind {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr std::array<Kind, 16> k_kinds = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},
      {".gif", "image/gif"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  }};
  const auto dot = path.rfind('.');
  const auto slash = path.rfind('/');
  // A dot in a folder name is no extension: in "/v1.2/readme" the last dot is at 3 and the last
  // slash at 5, so the default type is returned.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string ext(path.substr(dot));
    for (auto& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& kind : k_kinds)
      if (kind.extension == ext) return kind.mime;
  }
  return "application/octet-stream";
}

std::string csp_sha256(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  // The 32 digest bytes encode to 4 * 11 = 44 characters; the extra byte takes the terminating NUL
  // that EVP_EncodeBlock writes but leaves out of its returned length.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), static_cast<std::size_t>(length)) +
         "'";
}

}  // namespace platform::gtk
