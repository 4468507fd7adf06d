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

/** The text with its e-mail addresses replaced (the first step of `redactText`). */
export function redactEmails(text: string): string {
  let out = "";
  let copied = 0;
  let at = text.indexOf("@");
  while (at !== -1) {
    // The domain first: most "@" in a long text have none, and then the
    // local part is never read.
    const end = at > copied && has(text, at - 1, LOCAL) ? emailEnd(text, at) : -1;
    if (end !== -1) {
      let start = at - 1;
      while (start > copied && at - start < 64 && has(text, start - 1, LOCAL)) start--;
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
  const limit = Math.min(text.length, from + 255 + 1 + 24);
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

const LOCAL_URL_START = /(?:file|content|asset):|https?:\/\/asset\.localhost/gi;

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
  LOCAL_URL_START.lastIndex = 0;
  for (let match = LOCAL_URL_START.exec(text); match !== null; match = LOCAL_URL_START.exec(text)) {
    const i = match.index;
    if (i < copied || has(text, i - 1, SCHEME)) continue;
    const end = urlTailEnd(text, i + match[0].length);
    out += text.slice(copied, i) + "[redacted-path]" + extensionSuffix(text.slice(i, end));
    copied = end;
    LOCAL_URL_START.lastIndex = Math.max(end, i + 1);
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

const PATH_START = /[/\\~]|[A-Za-z]:/g;

function redactPaths(text: string): string {
  const scanner = new PathScanner(text);
  let out = "";
  let copied = 0;
  PATH_START.lastIndex = 0;
  for (let match = PATH_START.exec(text); match !== null; match = PATH_START.exec(text)) {
    const i = match.index;
    // A drive letter's match covers two characters: look again right after it.
    PATH_START.lastIndex = i + 1;
    if (i < copied || noPathBefore(text, i - 1)) continue;
    const end = scanner.pathList(i);
    if (end === -1) continue;
    out += text.slice(copied, i) + "[redacted-path]" + extensionSuffix(text.slice(i, end));
    copied = end;
    PATH_START.lastIndex = end;
  }
  return copied === 0 ? text : out + text.slice(copied);
}

/** The text with e-mail addresses, web tokens, local URLs and file-system paths replaced. */
export function redactText(text: string): string {
  if (text.length > MAX_REDACTED_LENGTH) return text;
  return redactPaths(redactLocalUrls(redactTokens(redactEmails(text))));
}
