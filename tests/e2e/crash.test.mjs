// The web view's process dies: the host says so and the window works again; dying again right
// after the reload ends the program. WebKitGTK's helper programs missing: an error dialog, then
// status 101. Driven from outside without WebDriver, so that the exit status is the real one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, ensureDisplay, makeHome, testEnvironment, waitFor } from "./harness.mjs";
import { pressInWindow as press, visibleWindows as windows, waitForWindow, xdotoolSync as xdotool } from "./native_dialogs.mjs";

ensureDisplay();

function launch(command, args = []) {
  const home = makeHome();
  const child = spawn(command, args, { env: testEnvironment(home), stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stderr: () => stderr,
    stop() {
      child.kill("SIGKILL");
      rmSync(home, { recursive: true, force: true });
    },
  };
}

const exitWithin = (run, ms) =>
  Promise.race([run.exited, new Promise((_, reject) => setTimeout(() => reject(new Error("still running")), ms))]);

// The editor's web process: its child named WebKitWebProcess (the name is cut to 15 letters).
function webProcess(pid) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8").trim();
      const [, name, rest] = stat.match(/^\d+ \((.*)\) (.*)$/);
      const parent = Number(rest.split(" ")[1]);
      if (parent === pid && name.startsWith("WebKitWebProces")) return Number(entry);
    } catch {}
  }
  return undefined;
}

// A web process killed before it has started up is not reported as a crash of the page; once it
// runs its threads it is the page's.
const threads = (pid) => Number(readFileSync(`/proc/${pid}/status`, "utf8").match(/^Threads:\s+(\d+)/m)[1]);
const startedWebProcess = (pid, not) =>
  waitFor(
    () => {
      const found = webProcess(pid);
      return found && found !== not && threads(found) >= 5 && found;
    },
    { timeout: 20000, what: "a web process that has started" },
  );

const crashed = "Fehler";

// The folder button answers once the page is back: its click opens the folder picker.
async function folderButtonAnswers(pid, window) {
  await waitFor(
    () => {
      xdotool("mousemove", "--window", window, "130", "32", "click", "1");
      return windows(pid, "Ordner öffnen").length > 0;
    },
    { timeout: 30000, interval: 1000, what: "the folder button to open the folder picker" },
  );
  // A click that came while the page was still loading may have opened a second picker.
  await waitFor(
    () => {
      const open = windows(pid, "Ordner öffnen");
      for (const id of open) {
        xdotool("windowfocus", "--sync", id);
        xdotool("key", "Escape");
      }
      return open.length === 0;
    },
    { timeout: 20000, interval: 500, what: "the folder pickers to close" },
  );
}

test("a killed web process is reported and the window works again", async (t) => {
  const run = launch(binary);
  t.after(() => run.stop());
  const pid = run.child.pid;
  const window = await waitForWindow(pid, "kolvane");
  await folderButtonAnswers(pid, window);

  const first = await waitFor(() => webProcess(pid), { what: "the web process" });
  process.kill(first, "SIGKILL");
  await press(pid, crashed, "Return");
  const second = await waitFor(() => webProcess(pid) !== first && webProcess(pid), { timeout: 20000, what: "a new web process" });
  assert.notEqual(second, first);
  await folderButtonAnswers(pid, window);
  assert.equal(run.child.exitCode, null, "still running");
});

test("a web process that dies again right after the reload ends the program with 101", async (t) => {
  const run = launch(binary);
  t.after(() => run.stop());
  const pid = run.child.pid;
  await folderButtonAnswers(pid, await waitForWindow(pid, "kolvane"));
  const first = await waitFor(() => webProcess(pid), { timeout: 20000, what: "the web process" });
  process.kill(first, "SIGKILL");
  await press(pid, crashed, "Return");
  const second = await startedWebProcess(pid, first);
  process.kill(second, "SIGKILL");
  await press(pid, crashed, "Return");
  const { code } = await exitWithin(run, 15000);
  assert.equal(code, 101, run.stderr());
  assert.match(run.stderr(), /died again/);
});

const helperFolder = join(
  spawnSync("pkg-config", ["--variable=libdir", "webkit2gtk-4.1"], { encoding: "utf8" }).stdout.trim(),
  "webkit2gtk-4.1",
);

test("without WebKitGTK's helper programs an error dialog says so, then the program ends with 101", async (t) => {
  // An empty folder over the helpers' folder, seen by the editor alone.
  const empty = mkdtempSync(join(tmpdir(), "kolvane-no-helpers-"));
  t.after(() => rmSync(empty, { recursive: true, force: true }));
  const probe = spawnSync("unshare", ["-m", "sh", "-c", `mount --bind '${empty}' '${helperFolder}' && test ! -e '${helperFolder}/WebKitWebProcess'`]);
  if (probe.status !== 0) {
    t.skip("no private mount namespace here (unshare -m needs root)");
    return;
  }
  const run = launch("unshare", ["-m", "sh", "-c", `mount --bind '${empty}' '${helperFolder}' && exec '${binary}'`]);
  t.after(() => run.stop());
  const dialog = await waitForWindow(run.child.pid, "Error");
  spawnSync("import", ["-window", dialog, join(tmpdir(), "kolvane-missing-runtime.png")], { timeout: 30000 });
  assert.deepEqual(windows(run.child.pid, "kolvane"), [], "no editor window");
  await press(run.child.pid, "Error", "Return");
  const { code } = await exitWithin(run, 15000);
  assert.equal(code, 101, run.stderr());
  assert.match(run.stderr(), /could not find the WebKitGTK runtime: .*WebKitWebProcess cannot be run/);
});
