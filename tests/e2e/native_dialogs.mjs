// Answers the editor's native dialogs from outside, with xdotool, as a user would.
import { spawn, spawnSync } from "node:child_process";
import { basename, join } from "node:path";
import { By } from "selenium-webdriver";
import { artifacts, waitFor, waitForValue } from "./harness.mjs";

function xdotool(args, timeout = 20000) {
  return new Promise((resolve, reject) => {
    const child = spawn("xdotool", args, { stdio: ["ignore", "pipe", "pipe"] });
    let out = "";
    let err = "";
    child.stdout.on("data", (d) => (out += d));
    child.stderr.on("data", (d) => (err += d));
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`xdotool ${args.join(" ")} timed out after ${timeout} ms`));
    }, timeout);
    child.on("exit", (code) => {
      clearTimeout(timer);
      if (code === 0) resolve(out.trim());
      else reject(new Error(`xdotool ${args.join(" ")} failed with ${code}: ${err}`));
    });
  });
}

// xdotool run to its end, for the steps that need its answer at once.
export function xdotoolSync(...args) {
  const run = spawnSync("xdotool", args, { encoding: "utf8", timeout: 30000 });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${run.stderr || run.error}`);
  return run.stdout.trim();
}

// The visible windows of process pid; xdotool matches the title as a regular expression.
export function visibleWindows(pid, title = ".*") {
  const run = spawnSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`], {
    encoding: "utf8",
    timeout: 20000,
  });
  return run.stdout.trim().split("\n").filter(Boolean);
}

export const waitForWindow = (pid, title, timeout = 20000) =>
  waitFor(() => visibleWindows(pid, title).length && visibleWindows(pid, title), {
    timeout,
    what: `a window titled "${title}"`,
  }).then(([id]) => id);

// Focuses the window of pid titled title once it shows, presses key and waits for it to go.
export async function pressInWindow(pid, title, key) {
  const id = await waitForWindow(pid, title);
  xdotoolSync("windowfocus", "--sync", id);
  xdotoolSync("key", key);
  await waitFor(() => visibleWindows(pid, title).length === 0, { timeout: 15000, what: `the window "${title}" to close` });
}

// Waits for the editor's native dialog with this title, focuses it and sends the steps, each
// one xdotool command line; returns once the dialog has gone, so that a following dialog
// cannot be mistaken for it. A dialog still up after `retry` steps gets them again: the
// folder picker's completion popup can swallow a Return that comes while it opens.
export async function answerDialog(editor, title, steps, { retry = [], attempts = 3 } = {}) {
  const search = ["search", "--all", "--onlyvisible", "--pid", String(editor.appPid()), "--name", `^${title}$`];
  const [window] = (await xdotool([search[0], "--sync", ...search.slice(1)])).split("\n");
  // search exits with 1 when it finds nothing.
  const closed = () => xdotool(search).then((found) => !found.split("\n").includes(window), () => true);
  await xdotool(["windowfocus", "--sync", window]);
  for (const step of steps) await xdotool(step);
  for (let attempt = 1; ; attempt++) {
    const last = attempt >= attempts || retry.length === 0;
    try {
      await waitFor(closed, { timeout: last ? 15000 : 4000, what: `the dialog "${title}" to close` });
      return;
    } catch (e) {
      if (last) {
        // The screen as it was, to see what the dialog made of the keys.
        spawnSync("import", ["-window", "root", join(artifacts, "dialog-not-closed.png")], { timeout: 10000 });
        throw e;
      }
    }
    await xdotool(["windowfocus", "--sync", window]);
    for (const step of retry) await xdotool(step);
  }
}

// The location entry completes a unique prefix inline, and Return then takes the completion
// instead of the folder; with a final "/" there is nothing to complete, since the fixture's
// sub-folders share no prefix.
export async function pickFolder(editor, folder) {
  await editor.driver.findElement(By.css(".open-btn")).click();
  await answerDialog(editor, "Ordner öffnen", [["key", "ctrl+l"], ["type", `${folder}/`], ["key", "Return"]], {
    retry: [["key", "Return"]],
  });
  const header = () =>
    editor.driver.executeScript("const h = document.querySelector('.current-path'); return h && [h.title, h.textContent]");
  await waitForValue(header, [folder, basename(folder)], "the side panel to name the picked folder");
}
