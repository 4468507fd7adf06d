import type { OutputBundle, OutputChunk } from "rollup";
import type { Plugin } from "vite";

// The page as the shell serves it: the style sheet, the preloaded modules,
// the start-up hand-over (inline script A), the entry module as an async
// module script, and the stream-boundary script (inline script B). Both
// inline scripts run only because the shell lists their hashes.

/** The built entry the page starts: its file, the chunks it imports, its style sheets. */
export interface PageEntry {
  fileName: string;
  imports: readonly string[];
  css: readonly string[];
}

const HEAD = /<head>[\s\S]*<\/head>/;
const ROOT = '<div id="root" aria-busy="true"></div>';

/** A page that no longer has what the rewrite replaces; building on would ship a page that never starts. */
export class PageShapeError extends Error {
  constructor(detail: string) {
    super(`page shell: ${detail}`);
    this.name = "PageShapeError";
  }
}

function occurrences(text: string, fragment: string): number {
  return text.split(fragment).length - 1;
}

/** Rewrites the built index page into the shape the shell serves. */
export function rewritePage(html: string, entry: PageEntry, prerenderedAt: number): string {
  if (!HEAD.test(html)) throw new PageShapeError("the page has no <head>…</head> to replace");
  const roots = occurrences(html, ROOT);
  if (roots !== 1) {
    throw new PageShapeError(`the page must hold ${ROOT} exactly once (found ${roots}); the start-up scripts follow it`);
  }

  const entrySrc = `/${entry.fileName}`;
  const preloads = [entrySrc, ...entry.imports.map((file) => `/${file}`)];
  const styles = entry.css.map((file) => `/${file}`);
  const state = {
    manifest: {
      preloads,
      scripts: [{ src: entrySrc, type: "module", async: true }],
      styles,
    },
    matches: [{ routeId: "__root__", status: "success", ssr: true }],
    prerenderedAt,
  };
  const scriptA =
    "(()=>{const g=window;g.__LF_SERIALIZED__=g.__LF_SERIALIZED__||{};g.__LF_SERIALIZED__.router=[];" +
    "const h={queue:[],hydrated:false,streamEnded:false,state:" +
    JSON.stringify(state) +
    ",push(cb){h.hydrated?cb():h.queue.push(cb)},cleanup(){if(h.hydrated&&h.streamEnded){delete g.__LF_PAGE_HANDOVER__;delete g.__LF_SERIALIZED__.router}}};" +
    "g.__LF_PAGE_HANDOVER__=h;h.streamEnded=true;h.cleanup();" +
    "const me=document.currentScript;let s=me&&me.previousElementSibling;" +
    "while(s&&s.hasAttribute('data-lf-stream')){const p=s.previousElementSibling;s.remove();s=p}" +
    "me&&me.remove()})()";
  const scriptB = "/*$lf-stream-boundary*/document.currentScript&&document.currentScript.remove()";
  // The head in the order the page keeps: character set, viewport, the
  // style sheet, the title, the preloaded modules (entry first), the icon.
  const stylesheet = styles.map((href) => `<link rel="stylesheet" precedence="default" crossorigin href="${href}">`);
  const preloadLinks = preloads.map((href) => `<link rel="modulepreload" crossorigin href="${href}">`);
  const head = [
    '<meta charset="utf-8" />',
    '<meta name="viewport" content="width=device-width, initial-scale=1" />',
    ...stylesheet,
    "<title>Lumenfold</title>",
    ...preloadLinks,
    '<link rel="icon" href="data:," />',
  ];
  // Functions as replacements, so that a "$" in a file name stays as it is.
  return html
    .replace(HEAD, () => `<head>\n    ${head.join("\n    ")}\n  </head>`)
    .replace(
      ROOT,
      () =>
        `${ROOT}\n    <script>${scriptA}</script>\n` +
        `    <script type="module" async crossorigin src="${entrySrc}"></script>\n    <script>${scriptB}</script>`,
    );
}

function entryOf(bundle: OutputBundle | undefined): PageEntry {
  const chunk = Object.values(bundle ?? {}).find(
    (item): item is OutputChunk => item.type === "chunk" && item.isEntry,
  );
  if (chunk === undefined) throw new PageShapeError("the build produced no entry chunk for the page to start");
  return { fileName: chunk.fileName, imports: chunk.imports, css: [...(chunk.viteMetadata?.importedCss ?? [])] };
}

/** The build plugin that gives index.html the shell's shape and serves it again as _shell.html. */
export function pageShell(): Plugin {
  return {
    name: "lumenfold-page-shell",
    apply: "build",
    // After the build's own page plugin, so that the finished index.html is in the bundle.
    enforce: "post",
    transformIndexHtml: {
      order: "post",
      handler(html, context) {
        return rewritePage(html, entryOf(context.bundle), Date.now());
      },
    },
    generateBundle(_options, bundle) {
      const page = bundle["index.html"];
      if (page === undefined || page.type !== "asset") throw new PageShapeError("the build produced no index.html");
      this.emitFile({ type: "asset", fileName: "_shell.html", source: page.source });
    },
  };
}
