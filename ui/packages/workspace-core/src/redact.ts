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

// Character classes of the ASCII range as bit flags, so that the scans test
// a character with one table look-up.
const LETTER = 1;
const DIGIT = 2;
const LOCAL = 4; // e-mail local part: letters, digits and . _ % + -
const DOMAIN = 8; // e-mail domain: letters, digits and . -
const TOKEN = 16; // web-token runs: letters, digits and _ -
const SCHEME = 32; // URL scheme: letters, digits and + . -
const URL_STOP = 64; // ends a local URL: blanks, quotes, < > | ]
const SEGMENT_STOP = 128; // ends a path segment: separators, : * ? " ` < > | and line breaks

const CLASSES = new Uint8Array(128);
for (let c = 0; c < 128; c++) {
  const ch = String.fromCharCode(c);
  let flags = 0;
  if (/[A-Za-z]/.test(ch)) flags |= LETTER | LOCAL | DOMAIN | TOKEN | SCHEME;
  if (/[0-9]/.test(ch)) flags |= DIGIT | LOCAL | DOMAIN | TOKEN | SCHEME;
  if ("._%+-".includes(ch)) flags |= LOCAL;
  if (".-".includes(ch)) flags |= DOMAIN;
  if ("_-".includes(ch)) flags |= TOKEN;
  if ("+.-".includes(ch)) flags |= SCHEME;
  if (" \t\n\r\f\v\"`<>|]".includes(ch)) flags |= URL_STOP;
  if ("/\\:*?\"`<>|\n\r".includes(ch)) flags |= SEGMENT_STOP;
  CLASSES[c] = flags;
}

/** The flags of the character at `i`; 0 outside the text and for characters past ASCII. */
const flagsAt = (text: string, i: number): number => {
  const c = text.charCodeAt(i); // NaN outside the text
  return c < 128 ? CLASSES[c]! : 0;
};
const has = (text: string, i: number, flag: number) => (flagsAt(text, i) & flag) !== 0;
const isLetterAt = (text: string, i: number) => has(text, i, LETTER);
const isAlnumAt = (text: string, i: number) => has(text, i, LETTER | DIGIT);
const isWordAt = (text: string, i: number) => has(text, i, LETTER | DIGIT) || text.charCodeAt(i) === 95;
const code = (text: string, i: number) => (i >= 0 && i < text.length ? text.charCodeAt(i) : -1);

// ---- e-mail addresses ----------------------------------------------------

/** How far past the "@" a domain's characters are read: 255 of name, a dot and 24 of top level. */
const MAX_DOMAIN_RUN = 1 + 255 + 1 + 24;

/** The text with its e-mail addresses replaced (the first step of `redactText`). */
export function redactEmails(text: string): string {
  let out = "";
  let copied = 0;
  let dot = -2; // the first "." after the current "@"; -1 when there is none
  let at = text.indexOf("@");
  while (at !== -1) {
    if (dot !== -1 && dot <= at) dot = text.indexOf(".", at + 1);
    const nextAt = text.indexOf("@", at + 1);
    // A domain holds a dot before the next "@" (which ends it) and within
    // its longest form; most "@" in a long text have none, and then neither
    // the domain nor the local part is read.
    const dotted = dot !== -1 && dot <= at + MAX_DOMAIN_RUN && (nextAt === -1 || dot < nextAt);
    const end = dotted && at > copied && has(text, at - 1, LOCAL) ? emailEnd(text, at) : -1;
    if (end !== -1) {
      let start = at - 1;
      while (start > copied && at - start < 64 && has(text, start - 1, LOCAL)) start--;
      out += text.slice(copied, start) + "[redacted-email]";
      copied = end;
    }
    at = copied > at + 1 ? text.indexOf("@", copied) : nextAt;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** The end of "domain.tld" after the "@" at `at`, or -1: the longest domain of up to 255 characters wins. */
function emailEnd(text: string, at: number): number {
  const from = at + 1;
  const limit = Math.min(text.length, at + MAX_DOMAIN_RUN);
  let run = from;
  let dots = 0;
  for (; run < limit; run++) {
    const c = text.charCodeAt(run);
    if (c >= 128 || (CLASSES[c]! & DOMAIN) === 0) break;
    if (c === 46) dots++;
  }
  if (dots === 0) return -1;
  for (let dot = Math.min(from + 255, run - 3); dot > from; dot--) {
    if (text.charCodeAt(dot) !== 46) continue;
    let tld = dot + 1;
    while (tld < run && tld - dot - 1 < 24 && isLetterAt(text, tld)) tld++;
    if (tld - dot - 1 >= 2) return tld;
  }
  return -1;
}

// ---- web tokens ------------------------------------------------------------

function tokenRun(text: string, from: number): number {
  const limit = Math.min(text.length, from + 2000);
  let i = from;
  while (i < limit && has(text, i, TOKEN)) i++;
  return i;
}

function redactTokens(text: string): string {
  let out = "";
  let copied = 0;
  let at = text.indexOf("ey");
  while (at !== -1) {
    let next = at + 1;
    if (!has(text, at - 1, TOKEN)) {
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
        } else {
          // No token starts inside this run: skip to its end.
          next = Math.max(next, second);
        }
      } else {
        next = Math.max(next, first);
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

// A local URL opens with "file:", "content:", "asset:" (any case) or
// "http://asset.localhost" / "https://asset.localhost". Every opening holds a
// ":" 4, 5 or 7 characters after its start, so the scan jumps from colon to
// colon and tries the few starts each one allows.
const LOCAL_SCHEMES = ["file:", "content:", "asset:"];
const ASSET_HOST = "//asset.localhost";

/** Whether `text` holds `word` at `at`, ASCII letters in any case. */
function holdsAnyCase(text: string, at: number, word: string): boolean {
  if (at < 0 || at + word.length > text.length) return false;
  for (let k = 0; k < word.length; k++) {
    const c = text.charCodeAt(at + k);
    const w = word.charCodeAt(k);
    if (c !== w && !(w >= 97 && w <= 122 && c === w - 32)) return false;
  }
  return true;
}

/** The length of the local URL opening at `i`, or 0. */
function localUrlOpening(text: string, i: number): number {
  for (const scheme of LOCAL_SCHEMES) if (holdsAnyCase(text, i, scheme)) return scheme.length;
  if (!holdsAnyCase(text, i, "http")) return 0;
  const colon = holdsAnyCase(text, i + 4, "s") ? i + 5 : i + 4;
  if (text.charCodeAt(colon) !== 58 || !holdsAnyCase(text, colon + 1, ASSET_HOST)) return 0;
  return colon + 1 + ASSET_HOST.length - i;
}

/** The start and length of the first local URL opening at or after `from`, or undefined. */
function nextLocalUrl(text: string, from: number): { index: number; length: number } | undefined {
  let start = from;
  for (let colon = text.indexOf(":", start + 4); colon !== -1; colon = text.indexOf(":", start + 4)) {
    for (let i = Math.max(start, colon - 7); i <= colon - 4; i++) {
      const length = localUrlOpening(text, i);
      if (length !== 0) return { index: i, length };
    }
    // Every opening from here on holds a later colon.
    start = colon - 3;
  }
  return undefined;
}

function urlTailEnd(text: string, from: number): number {
  const limit = Math.min(text.length, from + 1024);
  let i = from;
  while (i < limit) {
    const c = text.charCodeAt(i);
    if (c < 128 && (CLASSES[c]! & URL_STOP) !== 0) break;
    if (c === 39 && !isWordAt(text, i + 1)) break; // ' unless a word character follows
    if (c === 41 && !(isWordAt(text, i + 1) || code(text, i + 1) === 37)) break; // ) unless a word character or %
    i++;
  }
  return i;
}

function redactLocalUrls(text: string): string {
  let out = "";
  let copied = 0;
  for (let match = nextLocalUrl(text, 0); match !== undefined; ) {
    const i = match.index;
    if (has(text, i - 1, SCHEME)) {
      match = nextLocalUrl(text, i + match.length);
      continue;
    }
    const end = urlTailEnd(text, i + match.length);
    out += text.slice(copied, i) + "[redacted-path]" + extensionSuffix(text.slice(i, end));
    copied = end;
    match = nextLocalUrl(text, Math.max(end, i + 1));
  }
  return copied === 0 ? text : out + text.slice(copied);
}

// ---- file-system paths -------------------------------------------------------

const isSep = (c: number) => c === 47 || c === 92; // / \

/** A character a path segment may hold (the apostrophe is judged by its context). */
function isSegmentChar(c: number): boolean {
  if (c < 0 || Number.isNaN(c)) return false;
  return c >= 128 || (CLASSES[c]! & SEGMENT_STOP) === 0;
}

// The character before a path may not be a word character, "$", a separator, ".", "~" or "-".
function noPathBefore(text: string, i: number): boolean {
  const c = code(text, i);
  return isWordAt(text, i) || c === 36 || isSep(c) || c === 46 || c === 126 || c === 45;
}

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
    return isWordAt(this.text, i + 1) || this.separatorAfter(i + 1) - (i + 1) < 255;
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
    if (isLetterAt(t, i) && code(t, i + 1) === 58) {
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
      while (end < limit && end - dot - 1 < LONGEST_EXTENSION && isAlnumAt(t, end)) end++;
      if (!isAlnumAt(t, end) && MEDIA.has(t.slice(dot + 1, end).toLowerCase())) return end;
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

/**
 * Where a path may start at or after `from`: a "/", "\\" or "~", or a letter
 * followed by ":"; the text's length when there is none. Each character is
 * looked for with `indexOf`, and a position found stays valid until the scan
 * passes it.
 */
class PathStarts {
  private readonly next = [-2, -2, -2, -2]; // "/", "\\", "~", ":"

  constructor(private readonly text: string) {}

  private find(slot: number, char: string, from: number): number {
    let at = this.next[slot]!;
    if (at === -1 || (at >= from && at !== -2)) return at;
    at = this.text.indexOf(char, from);
    this.next[slot] = at;
    return at;
  }

  at(from: number): number {
    const t = this.text;
    let best = t.length;
    for (const [slot, char] of [[0, "/"], [1, "\\"], [2, "~"]] as const) {
      const at = this.find(slot, char, from);
      if (at !== -1 && at < best) best = at;
    }
    // A drive letter: the letter before a colon.
    for (let colon = this.find(3, ":", from + 1); colon !== -1 && colon - 1 < best; colon = this.find(3, ":", colon + 1)) {
      if (isLetterAt(t, colon - 1)) return colon - 1;
    }
    return best;
  }
}

function redactPaths(text: string): string {
  const scanner = new PathScanner(text);
  let out = "";
  let copied = 0;
  const starts = new PathStarts(text);
  for (let i = starts.at(0); i < text.length; ) {
    // A drive letter covers two characters: look again right after it.
    let next = i + 1;
    if (!noPathBefore(text, i - 1)) {
      const end = scanner.pathList(i);
      if (end !== -1) {
        out += text.slice(copied, i) + "[redacted-path]" + extensionSuffix(text.slice(i, end));
        copied = end;
        next = end;
      }
    }
    i = starts.at(next);
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** The text with e-mail addresses, web tokens, local URLs and file-system paths replaced. */
export function redactText(text: string): string {
  if (text.length > MAX_REDACTED_LENGTH) return text;
  return redactPaths(redactLocalUrls(redactTokens(redactEmails(text))));
}
