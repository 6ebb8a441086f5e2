// The real executable's start and end: its window seen from outside, its exit statuses.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { binary, buildDir, ensureDisplay, makeHome, testEnvironment, waitFor, startEditor } from "./harness.mjs";

ensureDisplay();
const seams = join(buildDir, "tests/seams");

function launch(executable, { env = {} } = {}) {
  const home = makeHome();
  const child = spawn(executable, [], { env: testEnvironment(home, env), stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return { child, exited, stderr: () => stderr };
}

function visibleWindows(pid) {
  const r = spawnSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", "^kolvane$"], {
    encoding: "utf8",
  });
  return r.stdout.trim().split("\n").filter(Boolean);
}

async function exitWithin(run, ms) {
  let timer;
  const timeout = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error("still running")), ms)));
  try {
    return await Promise.race([run.exited, timeout]);
  } finally {
    clearTimeout(timer);
    run.child.kill("SIGKILL");
  }
}

test("the window is titled kolvane, 800 by 600, the process is named kolvane, and closing the window ends it with 0", async () => {
  const run = launch(binary);
  try {
    const [window] = await waitFor(() => {
      const found = visibleWindows(run.child.pid);
      return found.length ? found : null;
    }, { timeout: 15000, what: "the window" });
    const geometry = spawnSync("xdotool", ["getwindowgeometry", window], { encoding: "utf8" }).stdout;
    assert.match(geometry, /Geometry: 800x600/);
    // What ps, top and pgrep -x show: the main thread's name is the process's.
    assert.equal(readFileSync(`/proc/${run.child.pid}/comm`, "utf8"), "kolvane\n");
    // Give the page time to load, so closing happens with everything running.
    await new Promise((r) => setTimeout(r, 500));
    spawnSync(join(seams, "close_window"), [window]);
    const { code } = await exitWithin(run, 10000);
    assert.equal(code, 0, run.stderr());
  } finally {
    run.child.kill("SIGKILL");
  }
});

const fatalStarts = [
  { name: "a context that fails to build", executable: join(seams, "kolvane_context_fails"),
    message: /generated application context failed during its creation/ },
  { name: "a thread that cannot be started", executable: join(seams, "kolvane_thread_fails"),
    message: /unable to create thread with 8MiB stack: .+/ },
  { name: "no display", executable: binary, env: { DISPLAY: "" }, message: /cannot open a display/ },
];

for (const { name, executable, env, message } of fatalStarts) {
  test(`${name} ends with 101, a message and no window`, async () => {
    const run = launch(executable, { env });
    const { code } = await exitWithin(run, 15000);
    assert.equal(code, 101);
    assert.match(run.stderr(), message);
    assert.deepEqual(visibleWindows(run.child.pid), []);
  });
}

test("a failed allocation reports its size and aborts without unwinding", async () => {
  const run = launch(join(seams, "allocation_fails"));
  const { code, signal } = await exitWithin(run, 10000);
  assert.equal(code, null);
  assert.equal(signal, "SIGABRT");
  assert.equal(run.stderr(), `memory allocation of ${2n ** 60n} bytes failed\n`);
});

// Every thread the program starts reports an overflow of its stack by name, then aborts.
const overflows = [
  { thread: "main", executable: join(seams, "kolvane_main_overflows") },
  { thread: "gen-app-context", executable: join(seams, "kolvane_context_overflows") },
];

for (const { thread, executable } of overflows) {
  test(`a stack overflow on the thread ${thread} is reported and aborts the process`, async () => {
    const run = launch(executable);
    const { code, signal } = await exitWithin(run, 15000);
    assert.equal(code, null);
    assert.equal(signal, "SIGABRT");
    const report = `\nthread '${thread}' has overflowed its stack\nfatal runtime error: stack overflow\n`;
    await waitFor(() => run.stderr().length >= report.length, { timeout: 5000, what: "the report" });
    assert.equal(run.stderr(), report);
  });
}

test("a WebDriver session finds the page's root element", async () => {
  const editor = await startEditor();
  try {
    const mounted = await editor.driver.executeScript("return document.querySelector('#app').children.length");
    assert.ok(mounted > 0);
  } finally {
    await editor.stop();
  }
});
