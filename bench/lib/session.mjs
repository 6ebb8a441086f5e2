// The bench build of the editor in its real window, driven through WebKitWebDriver.
import { spawn, spawnSync } from "node:child_process";
import { createServer } from "node:net";
import { Builder } from "selenium-webdriver";
import { commandName, killTree, processTree, sleep, waitUntilGone } from "./processes.mjs";

export async function waitFor(condition, { timeout = 20000, interval = 50, what = "condition" } = {}) {
  const end = Date.now() + timeout;
  let last;
  while (Date.now() < end) {
    try {
      last = await condition();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(interval);
  }
  throw new Error(`timed out after ${timeout} ms waiting for ${what}` + (last instanceof Error ? `: ${last.message}` : ""));
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise,
    new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`${what} timed out after ${ms} ms`)), ms))),
  ]).finally(() => clearTimeout(timer));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Runs `fn` in the page as an async script: its arguments, then the callback it must call.
export function inPage(driver, fn, ...args) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     (${fn}).apply(null, Array.prototype.slice.call(arguments, 0, -1))
       .then(done, (e) => done({ failed: String(e) + " | " + (e && e.stack) }));`,
    ...args,
  );
}

export async function startSession({ binary, env }) {
  const port = await freePort();
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "ignore", "pipe"], env, cwd: env.HOME });
  let log = "";
  driverProcess.stderr.on("data", (d) => (log += d));
  const stop = async (driver) => {
    // Taken first: once the editor has gone, its web processes no longer hang below the driver.
    const tree = processTree(driverProcess.pid);
    if (driver) await withTimeout(driver.quit(), 10000, "closing the session").catch(() => {});
    killTree(tree);
    await waitUntilGone(tree);
  };
  try {
    await waitFor(async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, { what: "WebKitWebDriver to listen" });
    const driver = await withTimeout(
      new Builder()
        .usingServer(`http://127.0.0.1:${port}`)
        .withCapabilities({ browserName: "kolvane", "webkitgtk:browserOptions": { binary, args: ["--automation"] } })
        .build(),
      60000,
      "creating the WebDriver session",
    );
    await driver.manage().setTimeouts({ script: 900000 });
    await waitFor(() => driver.executeScript("return !!document.querySelector('#app > *') && !!window.__KOLVANE__"), {
      what: "the page to mount",
    });
    // The editor is the driver's child; its web processes hang below it.
    // (It names its main thread "main", so it is known by what it is not.)
    const editor = processTree(driverProcess.pid)
      .slice(1)
      .find((pid) => !commandName(pid).startsWith("WebKit"));
    if (!editor)
      throw new Error(`the editor's process was not found below WebKitWebDriver: ${processTree(driverProcess.pid).map(commandName)}`);
    return { driver, editor, stop: () => stop(driver), log: () => log };
  } catch (e) {
    await stop();
    throw new Error(`${e.message}\n${log}`);
  }
}

// Chooses `folder` in the side panel: the page's own button, then the GTK folder picker
// driven from outside with xdotool (the dialog is in-process under Xvfb without a portal).
// The location entry's completion popup can swallow a Return that comes while it opens, so a
// dialog still up gets another one.
export async function openFolderInSidePanel(driver, folder, env) {
  await driver.executeScript("document.querySelector('.open-btn').click()");
  const xdotool = (...args) => spawnSync("xdotool", args, { env, encoding: "utf8", timeout: 20000 });
  const search = ["search", "--onlyvisible", "--name", "^Ordner"];
  const found = xdotool(search[0], "--sync", ...search.slice(1));
  if (found.status !== 0) throw new Error(`the folder picker did not show: ${found.stderr}`);
  const window = found.stdout.trim().split("\n")[0];
  xdotool("windowfocus", "--sync", window);
  xdotool("key", "ctrl+l");
  xdotool("type", "--delay", "5", folder + "/");
  const listed = () => driver.executeScript("return document.querySelector('.current-path')?.title === arguments[0]", folder);
  for (let attempt = 1; ; attempt++) {
    xdotool("key", "Return");
    try {
      await waitFor(listed, { timeout: 3000, what: "the side panel to show the folder" });
      break;
    } catch (e) {
      const stillUp = xdotool(...search).stdout.split("\n").includes(window);
      if (attempt >= 3 || !stillUp) throw e;
      xdotool("windowfocus", "--sync", window);
    }
  }
  await waitFor(() => driver.executeScript("return document.querySelectorAll('.file-item').length >= 3"), {
    what: "the side panel to list the folder",
  });
}
