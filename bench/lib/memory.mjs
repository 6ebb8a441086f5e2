// Summed PSS of the process tree 5 s after exec: the host and its WebKitWebProcess and
// WebKitNetworkProcess, idle on the start page. The private part (USS) goes along as a
// steadier cross-check: PSS moves with how many other processes on the machine map the same
// libraries at that moment.
import { spawn } from "node:child_process";
import { join } from "node:path";
import { untilIdle } from "./cpu.mjs";
import { documents } from "./environment.mjs";
import {
  commandName,
  killTree,
  memoryOfTree,
  processTree,
  settledMemoryOfTree,
  sleep,
  waitUntilGone,
} from "./processes.mjs";
import { interleaved, median, result } from "./stats.mjs";

const SETTLE_MS = 5000;
const MIB = 1024 * 1024;

// Summed PSS of the process tree, taken by `measure` once `settle` (both given the child's pid)
// has resolved; its USS goes to `uss` when given.
async function treeMemory(command, args, env, { settle, measure = memoryOfTree, uss }) {
  const child = spawn(command, args, { env, stdio: "ignore" });
  try {
    await settle(child.pid);
    if (child.exitCode !== null) throw new Error(`${command} ended early with ${child.exitCode}`);
    const names = processTree(child.pid).map(commandName);
    if (!names.some((n) => n.startsWith("WebKitWebProces")) || !names.some((n) => n.startsWith("WebKitNetworkP")))
      throw new Error(`${command}: the web processes are missing from its tree (${names.join(", ")})`);
    const memory = await measure(child.pid);
    uss?.push(memory.uss);
    return memory.pss;
  } finally {
    const tree = processTree(child.pid);
    killTree(tree);
    await waitUntilGone(tree);
  }
}

const afterSettling = () => sleep(SETTLE_MS);

// At least `least` ms after exec, and once the tree's CPU is idle.
const onceIdle =
  (least = 3000) =>
  async (pid) => {
    await sleep(least);
    await untilIdle(pid, { timeout: 300000 });
  };

// A PSS figure with the USS medians of both sides beside it.
function memoryResult(name, samples, uss, target) {
  const ours = median(uss.ours) / MIB;
  const bare = median(uss.baseline) / MIB;
  return result(name, samples, {
    unit: "MiB",
    scale: 1 / MIB,
    target,
    note: `USS alone: ours ${ours.toFixed(0)} MiB, baseline ${bare.toFixed(0)} MiB, ratio ${(ours / bare).toFixed(2)}`,
  });
}

export async function idleMemory({ programs, home, rounds = 7 }) {
  const uss = { ours: [], baseline: [] };
  const samples = await interleaved(
    rounds,
    () => treeMemory(programs.kolvane, [], home.env, { settle: afterSettling, uss: uss.ours }),
    () => treeMemory(programs.bare, [programs.dist], home.env, { settle: afterSettling, uss: uss.baseline }),
  );
  return memoryResult("idle memory", samples, uss, 1.2);
}

// The editor with the 2 MB document given at start, against the bare program showing the same
// text as plain paragraphs; both once idle and their memory has stopped falling (the open's
// garbage is not memory the document holds, and the collector takes it within seconds).
export async function openMemory({ programs, home, rounds = 3 }) {
  const uss = { ours: [], baseline: [] };
  const held = { settle: onceIdle(), measure: (pid) => settledMemoryOfTree(pid) };
  const samples = await interleaved(
    rounds,
    () => treeMemory(programs.kolvane, [join(home.folder, documents.open.name)], home.env, { ...held, uss: uss.ours }),
    () => treeMemory(programs.bare, [home.barePage], home.env, { ...held, uss: uss.baseline }),
  );
  return memoryResult("memory, 2 MB open", samples, uss, 1.5);
}
