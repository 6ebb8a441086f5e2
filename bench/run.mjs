// Runs every benchmark once and prints one line each: `name: ours X, baseline Y, ratio R`.
// Usage: node bench/run.mjs BUILD_DIR [name ...]   (bench/run.sh builds and calls this)
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { assets } from "./lib/assets.mjs";
import { makeBenchHome, programs as programsIn } from "./lib/environment.mjs";
import { idleMemory, openMemory } from "./lib/memory.mjs";
import { tabCycles } from "./lib/tab_cycles.mjs";
import { bridgeRoundTrip, installPageHelpers, largeRead, openDocument, typing } from "./lib/page_benchmarks.mjs";
import { openFolderInSidePanel, startSession } from "./lib/session.mjs";
import { startup } from "./lib/startup.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [buildArgument, ...only] = process.argv.slice(2);
if (!buildArgument) {
  console.error("usage: node bench/run.mjs BUILD_DIR [name ...]");
  process.exit(2);
}
const programs = programsIn(resolve(buildArgument));
const wanted = (name) => only.length === 0 || only.includes(name);

const home = makeBenchHome();
const results = [];
const report = (entries) => {
  for (const entry of [entries].flat()) {
    results.push(entry);
    console.log(entry.line);
  }
};

try {
  if (wanted("assets")) report(await assets({ programs }));
  if (wanted("start-up")) report(await startup({ programs, home }));
  if (wanted("idle-memory")) report(await idleMemory({ programs, home }));
  if (wanted("open-memory")) report(await openMemory({ programs, home }));

  const pageBenchmarks = [
    ["bridge", bridgeRoundTrip],
    ["large-read", largeRead],
    ["open", openDocument],
    ["typing", typing],
  ].filter(([name]) => wanted(name));
  if (pageBenchmarks.length) {
    const session = await startSession({ binary: programs.benchScheme, env: home.env });
    try {
      await openFolderInSidePanel(session.driver, home.folder, home.env);
      await installPageHelpers(session.driver);
      for (const [, run] of pageBenchmarks)
        report(await run({ driver: session.driver, editor: session.editor, folder: home.folder }));
    } finally {
      await session.stop();
    }
  }
  if (wanted("tab-cycles")) report(await tabCycles({ programs, home }));
} finally {
  home.remove();
}

console.log("");
for (const { name, ratio, target, note } of results) {
  const verdict = [target === undefined ? "" : `target ≤ ${target}: ${ratio <= target ? "met" : "NOT met"}`, note ?? ""]
    .filter(Boolean)
    .join("; ");
  console.log(`  ${name.padEnd(26)} ratio ${ratio.toFixed(2).padStart(6)}   ${verdict}`);
}

const out = join(here, "results");
mkdirSync(out, { recursive: true });
const file = join(out, `${new Date().toISOString().replace(/[:.]/g, "-")}.json`);
writeFileSync(file, JSON.stringify({ when: new Date().toISOString(), results }, null, 2));
console.log(`\nsamples: ${file}`);
