// CPU time of a process tree, read from the scheduler's own accounting, and waiting until it
// has nothing left to do. A web view's work happens in three processes (the host composites
// what the web process paints), so every figure sums the whole tree.
import { readFileSync } from "node:fs";
import { processTree, sleep } from "./processes.mjs";

// Nanoseconds the process has run on a CPU (threads included); 0 once it is gone.
function runTime(pid) {
  try {
    return Number(readFileSync(`/proc/${pid}/schedstat`, "utf8").split(" ")[0]);
  } catch {
    return 0;
  }
}

// Milliseconds of CPU the tree below `root` has used so far. The tree is walked anew each
// time: web processes come and go.
export function treeCpu(root) {
  let total = 0;
  for (const pid of processTree(root)) total += runTime(pid);
  return total / 1e6;
}

// Resolves once the tree has used under `share` of one CPU over `window` ms, with the moment
// (performance.now() of this process) that quiet window began. A focused editor's blinking
// caret alone costs about 5 % here; work cut into slices between tasks (the Markdown warmed
// after an open) shows as most of a CPU.
export async function untilIdle(root, { window = 1000, share = 0.1, interval = 50, timeout = 180000 } = {}) {
  const end = performance.now() + timeout;
  const history = [];
  for (;;) {
    const now = performance.now();
    history.push({ now, cpu: treeCpu(root) });
    while (history.length > 1 && now - history[1].now >= window) history.shift();
    const first = history[0];
    if (now - first.now >= window && history[history.length - 1].cpu - first.cpu < share * (now - first.now)) {
      return { since: first.now };
    }
    if (now > end) throw new Error(`the editor did not become idle within ${timeout} ms`);
    await sleep(interval);
  }
}
