// Medians and the one line each benchmark prints.

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Rounds alternate which side goes first, so drift on a shared machine hits both alike.
export async function interleaved(rounds, ours, baseline) {
  const samples = { ours: [], baseline: [] };
  for (let round = 0; round < rounds; round++) {
    const order = round % 2 === 0 ? ["ours", "baseline"] : ["baseline", "ours"];
    for (const side of order) {
      const value = await (side === "ours" ? ours : baseline)(round);
      samples[side].push(...[value].flat());
    }
  }
  return samples;
}

// Each round runs every side once, starting one side further on than the round before.
// Gives each side's values by its label (the side's first element).
export async function rotated(rounds, sides, run) {
  const values = Object.fromEntries(sides.map(([label]) => [label, []]));
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < sides.length; k++) {
      const side = sides[(round + k) % sides.length];
      values[side[0]].push(await run(side));
    }
  }
  return values;
}

export function figure(value, unit) {
  const digits = Math.abs(value) >= 100 ? 0 : Math.abs(value) >= 10 ? 1 : Math.abs(value) >= 1 ? 2 : 3;
  return `${value.toFixed(digits)} ${unit}`;
}

// `name: ours X, baseline Y, ratio R` from the medians of both sides' samples.
export function result(name, samples, { unit, scale = 1, target, note } = {}) {
  const ours = median(samples.ours) * scale;
  const baseline = median(samples.baseline) * scale;
  const ratio = ours / baseline;
  return {
    name,
    unit,
    ours,
    baseline,
    ratio,
    target,
    note,
    runs: { ours: samples.ours.length, baseline: samples.baseline.length },
    samples,
    line: `${name}: ours ${figure(ours, unit)}, baseline ${figure(baseline, unit)}, ratio ${ratio.toFixed(2)}`,
  };
}
