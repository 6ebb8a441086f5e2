// exec -> ready, timed by hyperfine over the whole process: the bench build of the editor ends
// when its host has answered get_initial_file; the bare program ends at DOMContentLoaded.
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { runToEnd, sleep } from "./processes.mjs";
import { result } from "./stats.mjs";

// hyperfine runs all of one command's runs before the next command's: short rounds with the
// order swapped each time interleave them.
export async function startup({ programs, home, rounds = 15, runsPerRound = 2 }) {
  const ours = programs.startupProbe;
  const bare = `${programs.bare} ${programs.dist} --exit-when-ready`;
  const samples = { ours: [], baseline: [] };
  const json = join(home.home, "hyperfine.json");
  for (let round = -1; round < rounds; round++) {
    const commands = round % 2 === 0 ? [ours, bare] : [bare, ours];
    const warmup = round < 0;
    await runToEnd(
      "hyperfine",
      ["-N", "--style", "none", "--runs", String(warmup ? 1 : runsPerRound),
       // The web processes of the previous run end once their host is gone; let them.
       "--prepare", "sleep 0.3", "--export-json", json, ...commands],
      { env: home.env, timeout: 300000 },
    );
    const report = JSON.parse(readFileSync(json, "utf8"));
    rmSync(json);
    if (warmup) continue;
    for (const entry of report.results)
      samples[entry.command === ours ? "ours" : "baseline"].push(...entry.times);
    await sleep(100);
  }
  return result("start-up", samples, { unit: "s", target: 1.15 });
}
