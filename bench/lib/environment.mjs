// Where the benchmarks find their programs, and the private home they run in.
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { benchText, markdownDocument } from "./corpus.mjs";

export const KIB = 1024;
export const MIB = 1024 * 1024;

export function programs(buildDir) {
  return {
    kolvane: join(buildDir, "kolvane/src/kolvane"),
    startupProbe: join(buildDir, "kolvane_startup_probe"),
    benchScheme: join(buildDir, "kolvane_bench_scheme"),
    bare: join(buildDir, "bare_webview"),
    assetsBench: join(buildDir, "assets_bench"),
    dist: join(buildDir, "ui/dist"),
  };
}

// The documents of the page benchmarks, in one folder the side panel opens.
export const documents = {
  open: { name: "open-2mb.md", size: 2 * MIB, seed: 11 },
  typingLarge: { name: "typing-2mb.md", size: 2 * MIB, seed: 21 },
  typingSmall: { name: "typing-20kb.md", size: 20 * KIB, seed: 22 },
  largeRead: { name: "large-read.txt", size: 10 * MIB },
};

// The tabs opened and closed again and again by the memory benchmark of open/close cycles.
export const cycleDocuments = Array.from({ length: 20 }, (_, i) => ({
  name: `cycle-${String(i + 1).padStart(2, "0")}.md`,
  size: 32 * KIB,
  seed: 100 + i,
}));

// The bare web view's page holding a document's text: one plain paragraph per line.
export function plainParagraphsPage(text) {
  const escape = (line) => line.replaceAll("&", "&amp;").replaceAll("<", "&lt;");
  const body = text
    .split("\n")
    .map((line) => `<p>${escape(line)}</p>`)
    .join("\n");
  return `<!doctype html>\n<html lang="en"><head><meta charset="UTF-8"><title>bare</title></head><body>\n${body}\n</body></html>\n`;
}

// A home of its own, so profiles, caches and dialogs' state stay out of the user's.
export function makeBenchHome() {
  const home = mkdtempSync(join(tmpdir(), "kolvane-bench-"));
  const folder = join(home, "docs");
  mkdirSync(folder);
  for (const doc of [...Object.values(documents), ...cycleDocuments]) {
    const text = doc.seed === undefined ? benchText(doc.size) : markdownDocument(doc.size, doc.seed);
    writeFileSync(join(folder, doc.name), text);
  }
  // A page of the 2 MB document's text for the bare program, outside the side panel's folder.
  const barePage = join(home, "bare-page");
  mkdirSync(barePage);
  writeFileSync(join(barePage, "index.html"), plainParagraphsPage(markdownDocument(documents.open.size, documents.open.seed)));
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    GSETTINGS_BACKEND: "memory",
    GTK_A11Y: "none",
    NO_AT_BRIDGE: "1",
  };
  return { home, folder, barePage, env, remove: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}
