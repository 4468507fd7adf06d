// A small Markdown reader for texts the product ships (terms, notes): a few
// block kinds and inline marks, and never any raw HTML.
export type MarkdownBlock =
  | { kind: "heading"; depth: number; level: number; text: string }
  | { kind: "rule" }
  | { kind: "list"; items: string[] }
  | { kind: "paragraph"; text: string };

export type InlineNode =
  | { kind: "text"; text: string }
  | { kind: "strong"; children: InlineNode[] }
  | { kind: "emphasis"; children: InlineNode[] }
  | { kind: "code"; text: string }
  | { kind: "link"; label: string; target: string; scope: "app" | "external" };

const KEY_LINE = /^[A-Za-z][A-Za-z0-9_-]*:(?:\s.*)?$/;

/** The text without a leading front matter block; unchanged when it has none. */
export function stripFrontMatter(markdown: string): string {
  const lines = markdown.split(/\r?\n/);
  if (lines[0]?.trim() !== "---") return markdown;
  const close = lines.findIndex((line, index) => index > 0 && line.trim() === "---");
  if (close < 2) return markdown;
  const enclosed = lines.slice(1, close);
  if (!KEY_LINE.test(enclosed[0]!)) return markdown;
  const frontMatterLine = (line: string) => KEY_LINE.test(line) || /^\s+\S/.test(line) || line.startsWith("- ") || line.trim() === "";
  if (!enclosed.every(frontMatterLine)) return markdown;
  return lines.slice(close + 1).join("\n");
}

const RULE = /^(?:-{3,}|\*{3,}|_{3,})$/;
const HEADING = /^(#{1,6}) +(\S.*)$/;
const LIST_ITEM = /^[-*] +(\S.*)$/;

export function parseBlocks(markdown: string, minHeadingLevel = 3, skipLeadingTitle = false): MarkdownBlock[] {
  const blocks: MarkdownBlock[] = [];
  let paragraph: string[] = [];
  let list: string[] | null = null;
  const endParagraph = () => {
    if (paragraph.length > 0) blocks.push({ kind: "paragraph", text: paragraph.join(" ").trim() });
    paragraph = [];
  };
  const endList = () => {
    if (list !== null) blocks.push({ kind: "list", items: list });
    list = null;
  };
  for (const raw of stripFrontMatter(markdown).split(/\r?\n/)) {
    const line = raw.trim();
    let match: RegExpExecArray | null;
    if (line === "") {
      endParagraph();
      endList();
    } else if (RULE.test(line)) {
      endParagraph();
      endList();
      blocks.push({ kind: "rule" });
    } else if ((match = HEADING.exec(line)) !== null) {
      endParagraph();
      endList();
      const depth = match[1]!.length;
      blocks.push({ kind: "heading", depth, level: Math.min(6, Math.max(depth, minHeadingLevel)), text: match[2]!.trim() });
    } else if ((match = LIST_ITEM.exec(line)) !== null) {
      endParagraph();
      (list ??= []).push(match[1]!.trim());
    } else {
      endList();
      paragraph.push(line);
    }
  }
  endParagraph();
  endList();
  const first = blocks[0];
  if (skipLeadingTitle && first?.kind === "heading" && first.depth === 1) blocks.shift();
  return blocks;
}

// Alternatives in order: strong, emphasis by asterisks, emphasis by
// underscores (not inside a word), code, link.
const INLINE = /\*\*([^*]+)\*\*|\*([^*]+)\*|(?<!\w)_(?!\s)([^_]+)_(?!\w)|`([^`]+)`|\[([^\]]+)\]\(([^)\s]*)\)/g;

export function parseInline(text: string): InlineNode[] {
  const nodes: InlineNode[] = [];
  let last = 0;
  for (const match of text.matchAll(INLINE)) {
    const at = match.index;
    if (at > last) nodes.push({ kind: "text", text: text.slice(last, at) });
    last = at + match[0].length;
    const [, strong, starred, underscored, code, label, target] = match;
    if (strong !== undefined) nodes.push({ kind: "strong", children: parseInline(strong) });
    else if (starred !== undefined) nodes.push({ kind: "emphasis", children: parseInline(starred) });
    else if (underscored !== undefined) nodes.push({ kind: "emphasis", children: parseInline(underscored) });
    else if (code !== undefined) nodes.push({ kind: "code", text: code });
    else nodes.push(linkNode(label!, target!));
  }
  if (last < text.length) nodes.push({ kind: "text", text: text.slice(last) });
  return nodes;
}

// Only the application's own paths and https addresses become links; any
// other scheme (javascript:, data:, http:) or a protocol-relative address
// shows as its label.
function linkNode(label: string, target: string): InlineNode {
  if (target.startsWith("/") && !target.startsWith("//")) return { kind: "link", label, target, scope: "app" };
  if (target.startsWith("https:")) return { kind: "link", label, target, scope: "external" };
  return { kind: "text", text: label };
}
