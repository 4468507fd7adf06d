// Compresses every file of the built interface with Brotli (one complete
// stream each) and writes a C++ source that holds them, with the hashes the
// page's security policy lists: one per script file, and one per inline
// script of each page, in document order.
//
//   node embed-assets.mjs <built folder> <output .cpp> [<size report .json>]
import { createHash } from "node:crypto";
import { readdirSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const [distDir, outFile, reportFile] = process.argv.slice(2);
if (!distDir || !outFile) {
  console.error("usage: node embed-assets.mjs <built folder> <output .cpp> [<size report .json>]");
  process.exit(2);
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [path];
  });
}

const cspHash = (bytes) => `'sha256-${createHash("sha256").update(bytes).digest("base64")}'`;

// The text between the tags of each inline script (one without a src).
function inlineScripts(html) {
  const scripts = [];
  const pattern = /<script\b([^>]*)>([\s\S]*?)<\/script>/gi;
  for (const match of html.matchAll(pattern)) {
    if (!/\bsrc\s*=/i.test(match[1])) scripts.push(match[2]);
  }
  return scripts;
}

// A C++ string literal: printable ASCII as it is, everything else as a
// three-digit octal escape (which can never swallow a following digit).
function literal(bytes) {
  const lines = [];
  let line = "";
  for (const byte of bytes) {
    if (byte >= 0x20 && byte < 0x7f && byte !== 0x22 && byte !== 0x5c && byte !== 0x3f) line += String.fromCharCode(byte);
    else line += "\\" + byte.toString(8).padStart(3, "0");
    if (line.length >= 120) {
      lines.push(`"${line}"`);
      line = "";
    }
  }
  if (line.length > 0 || lines.length === 0) lines.push(`"${line}"`);
  return lines.join("\n    ");
}

const files = walk(distDir)
  .map((path) => ({ path, key: "/" + relative(distDir, path).split(sep).join("/") }))
  .sort((a, b) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));

let rawTotal = 0;
let compressedTotal = 0;
const assets = [];
const globalHashes = [];
const pageHashes = [];
for (const { path, key } of files) {
  const bytes = readFileSync(path);
  const compressed = brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_LGWIN]: 22,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  rawTotal += bytes.length;
  compressedTotal += compressed.length;
  assets.push({ key, compressed });
  if (key.endsWith(".js")) globalHashes.push(cspHash(bytes));
  if (key.endsWith(".html")) pageHashes.push({ key, hashes: inlineScripts(bytes.toString("utf8")).map(cspHash) });
}
globalHashes.sort();

const out = [];
out.push("// Generated from the built web interface; do not edit.");
out.push('#include "platform/gtk/asset_set.hpp"');
out.push("#include <string_view>");
out.push("namespace platform::gtk {");
out.push("namespace {");
out.push("using namespace std::string_view_literals;");
assets.forEach((asset, i) => out.push(`constexpr std::string_view k_data_${i} =\n    ${literal(asset.compressed)}sv;`));
out.push(`constexpr EmbeddedAsset k_assets[] = {`);
assets.forEach((asset, i) => out.push(`    {${JSON.stringify(asset.key)}, k_data_${i}},`));
out.push("};");
out.push(`constexpr std::string_view k_global_hashes[] = {`);
for (const hash of globalHashes) out.push(`    ${JSON.stringify(hash)},`);
if (globalHashes.length === 0) out.push('    ""');
out.push("};");
pageHashes.forEach((page, i) => {
  out.push(`constexpr std::string_view k_page_hashes_${i}[] = {`);
  for (const hash of page.hashes) out.push(`    ${JSON.stringify(hash)},`);
  if (page.hashes.length === 0) out.push('    ""');
  out.push("};");
});
out.push(`constexpr PageHashes k_pages[] = {`);
pageHashes.forEach((page, i) => out.push(`    {${JSON.stringify(page.key)}, std::span(k_page_hashes_${i}, ${page.hashes.length})},`));
if (pageHashes.length === 0) out.push('    {"", {}},');
out.push("};");
out.push("}  // namespace");
out.push("const AssetSet& ui_assets() {");
out.push(
  `  static const AssetSet set{std::span(k_assets), std::span(k_pages, ${pageHashes.length}), std::span(k_global_hashes, ${globalHashes.length})};`,
);
out.push("  return set;");
out.push("}");
out.push("}  // namespace platform::gtk");
writeFileSync(outFile, out.join("\n") + "\n");

const report = { files: assets.length, rawBytes: rawTotal, compressedBytes: compressedTotal, scripts: globalHashes.length };
if (reportFile) writeFileSync(reportFile, JSON.stringify(report, null, 2) + "\n");
console.log(`embedded ${report.files} files: ${rawTotal} bytes, ${compressedTotal} compressed`);
