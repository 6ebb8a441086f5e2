// exec -> ready, timed by hyperfine over the whole process: the bench build of the editor ends
// when its host has answered get_initial_file; the bare program ends at DOMContentLoaded.
import { spawn } from "node:child_process";
import { readFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { runToEnd, sleep } from "./processes.mjs";
import { interleaved, median, result } from "./stats.mjs";

// hyperfine runs all of one command's runs before the next command's: short rounds with the
// order swapped each time interleave them.
export async function startup({ programs, home, rounds = 15, runsPerRound = 2 }) {
  // hyperfine -N splits a command line by shell rules: quoted, paths may hold blanks.
  const quote = (text) => `'${text.replaceAll("'", `'\\''`)}'`;
  const ours = quote(programs.startupProbe);
  const bare = `${quote(programs.bare)} ${quote(programs.dist)} --exit-when-ready`;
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
  const phases = await startPhases({ programs, home });
  return result("start-up", samples, { unit: "s", target: 1.15, note: phases });
}

// "asked" (the host receives get_initial_file) only the editor reports.
const PHASES = ["gtk", "context", "load", "index", "bundle", "style", "asked", "ready"];

// Where a start spends its time: both programs report "phase NAME NANOSECONDS" on stderr, on
// the same monotonic clock as process.hrtime here, taken just before the spawn.
function phasesOfOneStart(command, args, env) {
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(command, args, { env, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => child.kill("SIGKILL"), 60000);
    child.on("exit", () => {
      clearTimeout(timer);
      const moments = {};
      for (const [, name, ns] of stderr.matchAll(/^phase (\w+) (\d+)$/gm)) moments[name] = Number(BigInt(ns) - start) / 1e6;
      if (PHASES.every((name) => name in moments || name === "asked")) resolve(moments);
      else reject(new Error(`${command} reported phases ${Object.keys(moments).join(", ") || "none"}\n${stderr}`));
    });
  });
}

async function startPhases({ programs, home, rounds = 7 }) {
  const runs = await interleaved(
    rounds,
    async () => (await sleep(300), phasesOfOneStart(programs.startupProbe, [], home.env)),
    async () => (await sleep(300), phasesOfOneStart(programs.bare, [programs.dist, "--exit-when-ready"], home.env)),
  );
  const line = (side) =>
    PHASES.filter((name) => name in runs[side][0])
      .map((name) => `${name} ${median(runs[side].map((r) => r[name])).toFixed(0)}`)
      .join(", ");
  return `phases, median ms from exec: ours ${line("ours")}; baseline ${line("baseline")}`;
}
