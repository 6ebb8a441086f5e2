// The processes a benchmark starts, found and ended by their ids, and their memory.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // The command name may hold spaces and parentheses: the fields follow its last ")".
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return undefined;
  }
}

// The process and every descendant (the host with WebKitWebProcess and WebKitNetworkProcess).
export function processTree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const parent = parentOf(Number(name));
    if (parent === undefined) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
  }
  const tree = [];
  const visit = (pid) => {
    tree.push(pid);
    for (const child of children.get(pid) ?? []) visit(child);
  };
  visit(root);
  return tree;
}

export function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "?";
  }
}

// Proportional set size and the private part of it (USS, which other processes' use of the
// same libraries does not move), in bytes, from the kernel's summary of the mappings.
export function memoryOf(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const field = (name) => {
    const match = rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, "m"));
    if (!match) throw new Error(`no ${name} in /proc/${pid}/smaps_rollup`);
    return Number(match[1]) * 1024;
  };
  return { pss: field("Pss"), uss: field("Private_Clean") + field("Private_Dirty") };
}

export function killTree(pids) {
  for (const pid of [...pids].reverse()) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
}

export async function waitUntilGone(pids, timeout = 10000) {
  const end = Date.now() + timeout;
  const alive = (pid) => {
    try {
      process.kill(pid, 0);
      return parentOf(pid) !== undefined;
    } catch {
      return false;
    }
  };
  while (Date.now() < end && pids.some(alive)) await sleep(20);
}

// Runs a command to its end; rejects on a non-zero status or after `timeout` ms (and kills it).
export function runToEnd(command, args, { env, timeout = 600000, quiet = true } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env, stdio: ["ignore", quiet ? "pipe" : "inherit", "pipe"] });
    let stdout = "";
    let stderr = "";
    child.stdout?.on("data", (d) => (stdout += d));
    child.stderr.on("data", (d) => (stderr += d));
    const timer = setTimeout(() => {
      killTree(processTree(child.pid));
      reject(new Error(`${command} took longer than ${timeout} ms\n${stderr}`));
    }, timeout);
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      if (code === 0) resolve({ stdout, stderr });
      else reject(new Error(`${command} ended with ${code ?? signal}\n${stderr}`));
    });
  });
}

// Summed PSS and USS of the tree below `root`, in bytes, and the web process's PSS.
export function memoryOfTree(root) {
  const total = { pss: 0, uss: 0, web: 0 };
  for (const pid of processTree(root)) {
    const { pss, uss } = memoryOf(pid);
    total.pss += pss;
    total.uss += uss;
    if (commandName(pid).startsWith("WebKitWebProces")) total.web += pss;
  }
  return total;
}

// The tree's memory once it has stopped falling. JavaScriptCore frees what a page dropped (a
// closed editor, a parse's garbage) on timers of its own, 5 to 30 s after the CPU went idle, and
// a page that allocates nothing more may wait that long for them. Judged on the private part,
// since PSS also moves with other processes mapping the same libraries: settled once two
// samples in a row, `interval` apart, are no more than `tolerance` below the lowest before them.
export async function settledMemoryOfTree(root, { interval = 5000, tolerance = 0.01, timeout = 120000 } = {}) {
  const end = Date.now() + timeout;
  let sample = memoryOfTree(root);
  let lowest = sample.uss;
  let steady = 0;
  while (steady < 2 && Date.now() < end) {
    await sleep(interval);
    sample = memoryOfTree(root);
    steady = sample.uss >= lowest * (1 - tolerance) ? steady + 1 : 0;
    lowest = Math.min(lowest, sample.uss);
  }
  return sample;
}
