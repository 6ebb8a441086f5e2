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

// A home of its own, so profiles, caches and dialogs' state stay out of the user's.
export function makeBenchHome() {
  const home = mkdtempSync(join(tmpdir(), "kolvane-bench-"));
  const folder = join(home, "docs");
  mkdirSync(folder);
  for (const doc of Object.values(documents)) {
    const text = doc.seed === undefined ? benchText(doc.size) : markdownDocument(doc.size, doc.seed);
    writeFileSync(join(folder, doc.name), text);
  }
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
  return { home, folder, env, remove: () => rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }) };
}
