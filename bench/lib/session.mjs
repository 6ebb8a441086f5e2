// The bench build of the editor in its real window, driven through WebKitWebDriver.
import { spawnSync } from "node:child_process";
import { Builder } from "selenium-webdriver";
import { waitFor as waitForCondition, withTimeout } from "../../tests/helpers/wait.mjs";
import { openEditorSession, startWebDriver } from "../../tests/helpers/webdriver.mjs";
import { commandName, killTree, processTree, waitUntilGone } from "./processes.mjs";

// The editor's bench build is slower to answer than the tests' one: twice the tests' patience.
export const waitFor = (condition, options = {}) => waitForCondition(condition, { timeout: 20000, ...options });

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
  const webDriver = await startWebDriver({ env, cwd: env.HOME });
  const driverProcess = webDriver.process;
  const log = webDriver.log;
  const stop = async (driver) => {
    // Taken first: once the editor has gone, its web processes no longer hang below the driver.
    const tree = processTree(driverProcess.pid);
    if (driver) await withTimeout(driver.quit(), 10000, "closing the session").catch(() => {});
    killTree(tree);
    await waitUntilGone(tree);
  };
  try {
    await webDriver.ready(20000);
    const driver = await openEditorSession(Builder, webDriver, { binary, timeout: 60000 });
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
    return { driver, editor, stop: () => stop(driver), log };
  } catch (e) {
    await stop();
    throw new Error(`${e.message}\n${log()}`);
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
