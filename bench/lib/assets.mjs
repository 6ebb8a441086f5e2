// get_asset of the script bundle against one-shot Brotli decoding: Google Benchmark in
// process, both cases repeated in random interleaving; the medians of the repetitions.
import { runToEnd } from "./processes.mjs";
import { result } from "./stats.mjs";

export async function assets({ programs, repetitions = 25 }) {
  const { stdout } = await runToEnd(programs.assetsBench, [
    "--benchmark_format=json",
    `--benchmark_repetitions=${repetitions}`,
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_min_time=0.2",
  ]);
  const report = JSON.parse(stdout);
  const samples = { ours: [], baseline: [] };
  for (const run of report.benchmarks) {
    if (run.run_type !== "iteration") continue;
    const side = run.run_name === "get_asset_of_bundle" ? "ours" : run.run_name === "one_shot_brotli_of_bundle" ? "baseline" : null;
    if (side) samples[side].push(run.cpu_time);  // microseconds of CPU per decode: robust to a busy machine
  }
  if (!samples.ours.length || !samples.baseline.length) throw new Error("assets_bench reported no runs");
  return result("assets", samples, { unit: "ms", scale: 1 / 1000, target: 1.1 });
}
