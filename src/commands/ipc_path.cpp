#include "commands/ipc_path.hpp"

#include <curl/curl.h>
#include <unicode/uidna.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <system_error>

#include "base/canonical_path.hpp"
#include "command_kit/app_folders.hpp"
#include "logging/log.hpp"

namespace commands::ipc_path {
namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Whole components: /a/bc is not under /a/b. A trailing separator names no
// component; a root with no components at all names nothing.
bool lies_under(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  bool any = false;
  for (const auto& part : root) {
    if (part.empty()) continue;
    if (p == path.end() || *p != part) return false;
    ++p;
    any = true;
  }
  return any;
}

}  // namespace


base::Result<fs::path, std::string> resolve_under_roots(std::string_view path_text,
                                                        const std::vector<fs::path>& roots) {
  if (path_text.empty() || path_text.find('\0') != std::string_view::npos) return base::fail("Cannot resolve path");
  // Two leading separators name a network share or a device namespace on
  // some platforms; refuse them before any lookup could reach the network.
  if (path_text.size() >= 2 && is_separator(path_text[0]) && is_separator(path_text[1]))
    return base::fail("Network and device paths are not allowed");
  const fs::path path{std::string(path_text)};
  if (!path.is_absolute()) return base::fail("Path must be absolute");
  // The roots are checked against the resolved target, so a link inside a
  // root that points elsewhere does not pass.
  auto canonical = base::canonical_path(path);
  if (!canonical) return base::fail("Cannot resolve path");
  for (const auto& root : roots)
    if (lies_under(*canonical, root)) return std::move(*canonical);
  return base::fail("Path is not under an allowed root");
}

std::vector<fs::path> allowed_roots(const std::optional<fs::path>& data_dir, const std::optional<fs::path>& cache_dir,
                                    const lib::PickedRoots& picked) {
  std::vector<fs::path> roots;
  for (const auto* dir : {&data_dir, &cache_dir}) {
    if (!*dir) continue;
    if (auto canonical = base::canonical_path(**dir)) roots.push_back(std::move(*canonical));
  }
  for (auto& root : picked.snapshot()) roots.push_back(std::move(root));
  return roots;
}

base::Result<fs::path, errors::CommandError> resolve_ipc_path(const std::optional<fs::path>& data_dir,
                                                                     const std::optional<fs::path>& cache_dir,
                                                                     const lib::PickedRoots& picked,
                                                                     std::string_view path_text) {
  auto resolved = resolve_under_roots(path_text, allowed_roots(data_dir, cache_dir, picked));
  if (!resolved)
    return base::fail(errors::CommandError(errors::CommandErrorCode::PathNotAllowed, resolved.error()));
  return std::move(resolved).value();
}

void register_picked_path(lib::PickedRoots& picked, AssetScope& scope, const fs::path& path) {
  const auto canonical = picked.register_path(path);
  if (!canonical) return;
  allow_in_asset_scope(scope, *canonical);
}

void allow_in_asset_scope(AssetScope& scope, const fs::path& path) {
  std::error_code ec;
  const auto result = fs::is_directory(path, ec) ? scope.allow_directory_tree(path) : scope.allow_file(path);
  if (!result) LF_WARN("ipc_path", "could not extend the asset scope: " + result.error());
}

// ---------------------------------------------------------------------------
// Export stems

namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = ascii_lower(c);
  return out;
}

// Names that Windows opens as devices whatever folder or extension they have.
bool is_reserved_device_name(std::string_view upper) {
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
         upper[3] <= '9';
}

}  // namespace

base::Result<std::string, std::string> validate_export_stem(std::string_view stem) {
  const auto refuse = [] { return base::fail(std::string("invalid export stem")); };
  constexpr std::size_t k_max_stem_bytes = 200;
  if (stem.empty() || stem.size() > k_max_stem_bytes) return refuse();
  for (const char c : stem)
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '.' && c != '-' && c != '_') return refuse();
  if (stem.front() == '.' || stem.back() == '.' || stem.find("..") != std::string_view::npos) return refuse();
  std::string base_name(stem.substr(0, stem.find('.')));
  for (auto& c : base_name) c = ascii_upper(c);
  if (is_reserved_device_name(base_name)) return refuse();
  return std::string(stem);
}

// ---------------------------------------------------------------------------
// S3 URLs

namespace {

constexpr std::string_view k_s3_domain_suffix = ".amazonaws.com";
constexpr std::string_view k_service_label = "s3";
constexpr std::string_view k_accelerate_label = "s3-accelerate";
constexpr std::string_view k_dualstack_label = "dualstack";

struct SchemeAndHost {
  std::string scheme;
  std::string host;
};

int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// One part of a numeric host as the URL standard reads it: decimal, 0x hex or
// leading-zero octal. Large values saturate; they fail the range checks.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty()) return std::nullopt;
  unsigned radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  constexpr std::uint64_t k_saturated = std::uint64_t{1} << 40;
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = hex_value(c);
    if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
    value = std::min(value * radix + static_cast<unsigned>(digit), k_saturated);
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const auto last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ipv4_number(last).has_value();
}

// A host that ends in a number must be an IPv4 address, written in any of
// the forms the URL standard accepts; the result is its dotted-decimal form.
std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto n = ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= last_limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// Lower-cases the name and checks any "xn--" labels, as the URL standard's
// domain-to-ASCII does (hyphen placement and DNS lengths are not checked).
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                      &status),
      &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  std::array<char, 1024> out{};
  const auto length = uidna_nameToASCII_UTF8(idna.get(), domain.data(), static_cast<int32_t>(domain.size()),
                                             out.data(), static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status) || length <= 0 || static_cast<std::size_t>(length) >= out.size()) return std::nullopt;
  constexpr std::uint32_t k_ignored = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                      UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                      UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if ((info.errors & ~k_ignored) != 0) return std::nullopt;
  return std::string(out.data(), static_cast<std::size_t>(length));
}

bool has_forbidden_domain_code_point(std::string_view host) {
  for (const char c : host) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b == 0x7F || std::string_view("#/:<>?@[\\]^|%").find(c) != std::string_view::npos)
      return true;
  }
  return false;
}

// The scheme and host of an http or https URL as the standard URL rules read
// it; none for any other scheme (neither could pass) or a parse failure.
std::optional<SchemeAndHost> standard_scheme_and_host(std::string_view raw) {
  const auto is_c0_or_space = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!raw.empty() && is_c0_or_space(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && is_c0_or_space(raw.back())) raw.remove_suffix(1);
  std::string text;
  for (const char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);

  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !is_ascii_alpha(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const char c = text[i];
    if (!is_ascii_alpha(c) && !is_ascii_digit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  SchemeAndHost out{ascii_lowered(std::string_view(text).substr(0, colon)), {}};
  if (out.scheme != "http" && out.scheme != "https") return std::nullopt;

  std::size_t start = colon + 1;
  while (start < text.size() && is_separator(text[start])) ++start;
  const auto end = text.find_first_of("/\\?#", start);
  std::string_view authority = std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);

  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) return std::nullopt;  // IPv6: neither an S3 name nor the allowed loopback forms
  if (const auto port_colon = host.find(':'); port_colon != std::string_view::npos) {
    port = host.substr(port_colon + 1);
    host = host.substr(0, port_colon);
  }
  if (port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  if (!port.empty()) {
    const auto digits = port.find_first_not_of('0');
    if (digits != std::string_view::npos && (port.size() - digits > 5 || std::stoul(std::string(port)) > 65535))
      return std::nullopt;
  }
  if (host.empty()) return std::nullopt;

  const auto decoded = percent_decode(host);
  // A name outside ASCII is mapped by each IDNA implementation on its own;
  // the host this check approves must be the one the transfer reaches.
  for (const char c : decoded)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  auto ascii = domain_to_ascii(decoded);
  if (!ascii || ascii->empty() || has_forbidden_domain_code_point(*ascii)) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    auto ipv4 = parse_ipv4(*ascii);
    if (!ipv4) return std::nullopt;
    out.host = std::move(*ipv4);
  } else {
    out.host = std::move(*ascii);
  }
  return out;
}

// The scheme and host libcurl takes from the same text: what a transfer of
// this URL would actually use.
std::optional<SchemeAndHost> curl_scheme_and_host(std::string_view text) {
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto part = [&](CURLUPart which) -> std::optional<std::string> {
    char* value = nullptr;
    if (curl_url_get(url.get(), which, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
    std::string out = ascii_lowered(value);
    curl_free(value);
    return out;
  };
  auto scheme = part(CURLUPART_SCHEME);
  auto host = part(CURLUPART_HOST);
  if (!scheme || !host) return std::nullopt;
  return SchemeAndHost{std::move(*scheme), std::move(*host)};
}

bool is_region_label(std::string_view label) {
  const auto parts = split(label, '-');
  if (parts.size() < 3) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const auto allowed = last ? "0123456789" : "abcdefghijklmnopqrstuvwxyz";
    if (parts[i].empty() || parts[i].find_first_not_of(allowed) != std::string_view::npos) return false;
  }
  return true;
}

// The labels from `i` on form one of the service's endpoint layouts.
bool endpoint_layout_at(const std::vector<std::string_view>& labels, std::size_t i) {
  const std::size_t rest = labels.size() - i;
  if (labels[i] == k_service_label) {
    return rest == 1 || (rest == 2 && is_region_label(labels[i + 1])) ||
           (rest == 3 && labels[i + 1] == k_dualstack_label && is_region_label(labels[i + 2]));
  }
  if (labels[i] == k_accelerate_label) return rest == 1 || (rest == 2 && labels[i + 1] == k_dualstack_label);
  return false;
}

bool is_s3_endpoint(const SchemeAndHost& url) {
  if (url.scheme != "https") return false;
  const std::string_view host = url.host;
  if (host.size() <= k_s3_domain_suffix.size() || !host.ends_with(k_s3_domain_suffix)) return false;
  const auto labels = split(host.substr(0, host.size() - k_s3_domain_suffix.size()), '.');
  for (const auto label : labels)
    if (label.empty()) return false;
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (endpoint_layout_at(labels, i)) return true;
  return false;
}

}  // namespace

base::Result<void, std::string> validate_s3_https_url(std::string_view url, bool allow_local) {
  const auto refuse = [] { return base::fail(std::string("URL is not an allowed S3 endpoint")); };
  // libcurl reads a C string; a NUL would cut the text it is handed.
  if (url.find('\0') != std::string_view::npos) return refuse();
  const auto parsed = standard_scheme_and_host(url);
  if (!parsed) return refuse();
  // The standard URL rules and libcurl disagree on some texts (a backslash
  // before an '@', for one); a URL is only allowed when both name the same
  // scheme and host, so the check can't approve a host the download won't use.
  const auto fetched = curl_scheme_and_host(url);
  if (!fetched || fetched->scheme != parsed->scheme || fetched->host != parsed->host) return refuse();
  if (is_s3_endpoint(*parsed)) return {};
  if (allow_local && (parsed->host == "localhost" || parsed->host == "127.0.0.1")) return {};
  return refuse();
}

base::Result<void, std::string> validate_presigned_put_url(std::string_view url, bool allow_local) {
  if (validate_s3_https_url(url, allow_local)) return {};
  return base::fail(std::string("upload URL is not an allowed S3 endpoint"));
}

base::Result<std::filesystem::path, errors::CommandError> resolve_app_path(const lib::AppHandle& app,
                                                                           std::string_view path_text) {
  const auto& folders = command_kit::app_folders(app);
  auto data_dir = folders.data_dir();
  const std::optional<std::filesystem::path> data =
      data_dir ? std::optional<std::filesystem::path>(data_dir.value()) : std::nullopt;
  return resolve_ipc_path(data, folders.cache_dir(), app.app_state().picked_roots(), path_text);
}

}  // namespace commands::ipc_path
