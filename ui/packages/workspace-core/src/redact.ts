// Redaction of free texts before they are logged or shipped: e-mail
// addresses, web tokens, local URLs and file-system paths. Each step is a
// hand-written scan rather than a regular expression: the texts come from
// errors and users, and every step must stay linear in the text's length
// whatever the text holds.

/** Texts longer than this are returned unchanged; every shipping path cuts below it first. */
export const MAX_REDACTED_LENGTH = 20_000;

const MEDIA_EXTENSIONS = [
  "jpg", "jpeg", "png", "gif", "webp", "avif", "bmp", "tif", "tiff", "heic", "heif", "cr2", "cr3", "nef", "arw",
  "raf", "orf", "dng", "pef", "rw2", "psd", "nrw", "xmp", "mov", "mp4", "csv", "tsv", "pdf", "xls", "xlsx", "doc",
  "docx", "txt", "rtf", "zip",
];
const CODE_EXTENSIONS = [
  "bundle", "jsbundle", "hbc", "js", "mjs", "cjs", "jsx", "ts", "tsx", "json", "md", "sqlite", "sqlite3", "db",
  "html", "css", "onnx", "wasm", "toml", "yml", "yaml", "xml",
];
const MEDIA = new Set(MEDIA_EXTENSIONS);
const KNOWN = new Set([...MEDIA_EXTENSIONS, ...CODE_EXTENSIONS]);
const LONGEST_EXTENSION = 8;

const isLetter = (c: number) => (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
const isDigit = (c: number) => c >= 48 && c <= 57;
const isAlnum = (c: number) => isLetter(c) || isDigit(c);
const isWord = (c: number) => isAlnum(c) || c === 95; // "_"
const code = (text: string, i: number) => (i >= 0 && i < text.length ? text.charCodeAt(i) : -1);

// ---- e-mail addresses ----------------------------------------------------

const isLocalChar = (c: number) => isAlnum(c) || c === 46 || c === 95 || c === 37 || c === 43 || c === 45; // . _ % + -
const isDomainChar = (c: number) => isAlnum(c) || c === 46 || c === 45; // . -

/** The text with its e-mail addresses replaced (the first step of `redactText`). */
export function redactEmails(text: string): string {
  let out = "";
  let copied = 0;
  let at = text.indexOf("@");
  while (at !== -1) {
    let start = at;
    while (start > copied && at - start < 64 && isLocalChar(code(text, start - 1))) start--;
    const end = start < at ? emailEnd(text, at) : -1;
    if (end !== -1) {
      out += text.slice(copied, start) + "[redacted-email]";
      copied = end;
    }
    at = text.indexOf("@", Math.max(at + 1, copied));
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** The end of "domain.tld" after the "@" at `at`, or -1: the longest domain of up to 255 characters wins. */
function emailEnd(text: string, at: number): number {
  const from = at + 1;
  let run = from;
  while (run < text.length && run - from < 255 + 1 + 24 && isDomainChar(text.charCodeAt(run))) run++;
  for (let dot = Math.min(from + 255, run - 3); dot > from; dot--) {
    if (text.charCodeAt(dot) !== 46) continue;
    let tld = dot + 1;
    while (tld < text.length && tld - dot - 1 < 24 && isLetter(text.charCodeAt(tld))) tld++;
    if (tld - dot - 1 >= 2) return tld;
  }
  return -1;
}

// ---- web tokens ------------------------------------------------------------

const isTokenChar = (c: number) => isAlnum(c) || c === 95 || c === 45;

function tokenRun(text: string, from: number): number {
  let i = from;
  while (i < text.length && i - from < 2000 && isTokenChar(text.charCodeAt(i))) i++;
  return i;
}

function redactTokens(text: string): string {
  let out = "";
  let copied = 0;
  let at = text.indexOf("ey");
  while (at !== -1) {
    let next = at + 1;
    if (!isTokenChar(code(text, at - 1))) {
      const first = tokenRun(text, at);
      if (code(text, first) === 46) {
        const second = tokenRun(text, first + 1);
        if (second > first + 1 && code(text, second) === 46) {
          const third = tokenRun(text, second + 1);
          if (third > second + 1) {
            out += text.slice(copied, at) + "[redacted-token]";
            copied = third;
            next = third;
          }
        }
      }
    }
    at = text.indexOf("ey", next);
  }
  return copied === 0 ? text : out + text.slice(copied);
}

// ---- shared: the extension of a path's last segment -------------------------

function extensionSuffix(path: string): string {
  let end = path.length;
  const query = path.search(/[?#]/);
  if (query !== -1) end = query;
  const lastSep = Math.max(path.lastIndexOf("/", end - 1), path.lastIndexOf("\\", end - 1));
  const segment = path.slice(lastSep + 1, end);
  const dot = segment.lastIndexOf(".");
  if (dot === -1) return "";
  const ext = segment.slice(dot + 1);
  return KNOWN.has(ext.toLowerCase()) ? `.${ext}` : "";
}

// ---- local URLs --------------------------------------------------------------

const LOCAL_SCHEMES = ["file:", "content:", "asset:"];
const LOCAL_HTTP = ["http://asset.localhost", "https://asset.localhost"];
const isSchemeChar = (c: number) => isAlnum(c) || c === 43 || c === 45 || c === 46;

function urlTailEnd(text: string, from: number): number {
  let i = from;
  while (i < text.length && i - from < 1024) {
    const c = text.charCodeAt(i);
    if (c === 32 || c === 9 || c === 10 || c === 13 || c === 12 || c === 11 || c === 34 || c === 96) break;
    if (c === 60 || c === 62 || c === 124 || c === 93) break; // < > | ]
    if (c === 39 && !isWord(code(text, i + 1))) break; // '
    if (c === 41 && !(isWord(code(text, i + 1)) || code(text, i + 1) === 37)) break; // ) unless word or %
    i++;
  }
  return i;
}

function localUrlPrefix(lower: string, i: number): number {
  for (const prefix of LOCAL_HTTP) if (lower.startsWith(prefix, i)) return prefix.length;
  for (const prefix of LOCAL_SCHEMES) if (lower.startsWith(prefix, i)) return prefix.length;
  return 0;
}

function redactLocalUrls(text: string): string {
  const lower = text.toLowerCase();
  let out = "";
  let copied = 0;
  for (let i = 0; i < text.length; i++) {
    const c = lower.charCodeAt(i);
    if (c !== 102 && c !== 99 && c !== 97 && c !== 104) continue; // f c a h
    if (isSchemeChar(code(text, i - 1))) continue;
    const prefix = localUrlPrefix(lower, i);
    if (prefix === 0) continue;
    const end = urlTailEnd(text, i + prefix);
    out += text.slice(copied, i) + "[redacted-path]" + extensionSuffix(text.slice(i, end));
    copied = end;
    i = end - 1;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

// ---- file-system paths -------------------------------------------------------

const isSep = (c: number) => c === 47 || c === 92; // / \

/** A character a path segment may hold (the apostrophe is judged by its context). */
function isSegmentChar(c: number): boolean {
  if (c < 0 || isSep(c)) return false;
  // : * ? " ` < > | and line breaks
  return !(c === 58 || c === 42 || c === 63 || c === 34 || c === 96 || c === 60 || c === 62 || c === 124 || c === 10 || c === 13);
}

const NO_PATH_BEFORE = (c: number) => isWord(c) || c === 36 || isSep(c) || c === 46 || c === 126 || c === 45; // $ / \ . ~ -

class PathScanner {
  private nextSeparator: Int32Array | undefined;

  constructor(private readonly text: string) {}

  /** Where the next separator lies at or after `i` (text length when none), built once when needed. */
  private separatorAfter(i: number): number {
    if (this.nextSeparator === undefined) {
      const t = this.text;
      const next = new Int32Array(t.length + 1);
      next[t.length] = t.length;
      for (let k = t.length - 1; k >= 0; k--) next[k] = isSep(t.charCodeAt(k)) ? k : next[k + 1]!;
      this.nextSeparator = next;
    }
    return this.nextSeparator[Math.min(i, this.text.length)]!;
  }

  private allowed(i: number): boolean {
    const c = code(this.text, i);
    if (c !== 39) return isSegmentChar(c);
    // An apostrophe inside a name (O'Brien), or in a folder name.
    return isWord(code(this.text, i + 1)) || this.separatorAfter(i + 1) - (i + 1) < 255;
  }

  /** The length of the root at `i` ("/", "\", "C:\", "\\\\", "~/"), or 0; `share` when it opens a network share. */
  private root(i: number): { length: number; share: boolean } {
    const t = this.text;
    const c = code(t, i);
    if (c === 92) {
      let n = 0;
      while (code(t, i + n) === 92) n++;
      if (n >= 2 && n <= 4) return { length: n, share: true };
      return { length: n === 1 ? 1 : 0, share: false };
    }
    if (c === 47) return { length: 1, share: false };
    if (c === 126 && isSep(code(t, i + 1))) return { length: 2, share: false };
    if (isLetter(c) && code(t, i + 1) === 58) {
      let n = 0;
      while (code(t, i + 2 + n) === 92) n++;
      if (n >= 2 && n <= 4) return { length: 2 + n, share: false };
      if (isSep(code(t, i + 2))) return { length: 3, share: false };
    }
    return { length: 0, share: false };
  }

  /** The end of the path starting at `i` (root included), or -1. */
  private path(i: number): number {
    const { length, share } = this.root(i);
    if (length === 0) return -1;
    let pos = i + length;
    let segments = 0;
    for (;;) {
      const start = pos;
      let end = start;
      while (end - start < 256 && this.allowed(end)) end++;
      if (end === start) break;
      if (end - start <= 255 && isSep(code(this.text, end)) && this.allowed(end + 1)) {
        segments++;
        pos = end + 1;
        continue;
      }
      // The final name: one carrying a known media or document extension ends there.
      const named = this.mediaNameEnd(start, Math.min(end, start + 255));
      pos = named !== -1 ? named : Math.min(end, start + 255);
      segments++;
      break;
    }
    if (segments === 0 || (share && segments < 2)) return -1;
    return pos;
  }

  /** The end of the last ".ext" (a media or document extension) within a final name, or -1. */
  private mediaNameEnd(start: number, limit: number): number {
    const t = this.text;
    for (let dot = Math.min(limit - 2, start + 246); dot >= start; dot--) {
      if (t.charCodeAt(dot) !== 46) continue;
      let end = dot + 1;
      while (end < limit && end - dot - 1 < LONGEST_EXTENSION && isAlnum(t.charCodeAt(end))) end++;
      if (isAlnum(code(t, end))) continue;
      if (MEDIA.has(t.slice(dot + 1, end).toLowerCase())) return end;
    }
    return -1;
  }

  /** The path at `i` with up to four ":"-joined further paths, or -1. */
  pathList(i: number): number {
    let end = this.path(i);
    if (end === -1) return -1;
    for (let more = 0; more < 4 && code(this.text, end) === 58; more++) {
      const next = this.path(end + 1);
      if (next === -1) break;
      end = next;
    }
    return end;
  }
}

function mayStartPath(text: string, i: number): boolean {
  const c = text.charCodeAt(i);
  if (!(isSep(c) || c === 126 || (isLetter(c) && code(text, i + 1) === 58))) return false;
  return !NO_PATH_BEFORE(code(text, i - 1));
}

function redactPaths(text: string): string {
  const scanner = new PathScanner(text);
  let out = "";
  let copied = 0;
  for (let i = 0; i < text.length; i++) {
    if (!mayStartPath(text, i)) continue;
    const end = scanner.pathList(i);
    if (end === -1) continue;
    out += text.slice(copied, i) + "[redacted-path]" + extensionSuffix(text.slice(i, end));
    copied = end;
    i = end - 1;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** The text with e-mail addresses, web tokens, local URLs and file-system paths replaced. */
export function redactText(text: string): string {
  if (text.length > MAX_REDACTED_LENGTH) return text;
  return redactPaths(redactLocalUrls(redactTokens(redactEmails(text))));
}
