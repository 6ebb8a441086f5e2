// Starts the real editor under WebKitWebDriver and gives tests a WebDriver session on its
// window "main". Everything started here is killed by process group when the test ends.
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, mkdirSync, cpSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder } from "selenium-webdriver";
import { waitFor, withTimeout } from "../helpers/wait.mjs";
import { openEditorSession, startWebDriver } from "../helpers/webdriver.mjs";

export { waitFor, withTimeout };

const here = dirname(fileURLToPath(import.meta.url));
export const repo = resolve(here, "../..");
export const buildDir = process.env.KOLVANE_BUILD_DIR ?? join(repo, "build");
export const binary = process.env.KOLVANE_BIN ?? join(buildDir, "src/kolvane");
// A test build whose invoke key is known (tests/seams/known_random.cpp), for sending a valid key
// from where the page's own key never reaches.
export const knownKeyBinary = join(buildDir, "tests/seams/kolvane_known_key");
// The same with navigation rules that let a page from elsewhere become the top-level page.
export const anyPageBinary = join(buildDir, "tests/seams/kolvane_known_key_any_page");
export const knownInvokeKey = "yJ13jvqYTdBy/JneO!{y";
export const artifacts = join(here, "artifacts");
mkdirSync(artifacts, { recursive: true });

// Polls until read() gives the expected value; a timeout names the value last seen.
export async function waitForValue(read, expected, what) {
  let seen;
  try {
    await waitFor(
      async () => {
        seen = await read();
        return JSON.stringify(seen) === JSON.stringify(expected);
      },
      { timeout: 15000, what },
    );
  } catch (e) {
    throw new Error(`${e.message}; wanted ${JSON.stringify(expected)}, last seen ${JSON.stringify(seen)}`);
  }
}

let ownDisplay;
// A display of our own when the caller gave none.
export function ensureDisplay() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  for (let n = 90; n < 140; n++) {
    if (existsSync(`/tmp/.X11-unix/X${n}`) || existsSync(`/tmp/.X${n}-lock`)) continue;
    const xvfb = spawn("Xvfb", [`:${n}`, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"], {
      stdio: "ignore",
      detached: true,
    });
    ownDisplay = xvfb;
    xvfb.unref();
    process.env.DISPLAY = `:${n}`;
    const stop = () => {
      try {
        process.kill(-xvfb.pid, "SIGKILL");
      } catch {}
    };
    process.on("exit", stop);
    // The server is ready once its socket answers.
    const end = Date.now() + 10000;
    while (spawnSync("xdpyinfo", [], { stdio: "ignore" }).status !== 0) {
      if (Date.now() > end) throw new Error(`Xvfb on :${n} did not come up`);
      spawnSync("sleep", ["0.05"]);
    }
    return process.env.DISPLAY;
  }
  throw new Error("no free X display number");
}

// A private home so the editor's profile folder and dialogs' state stay out of the user's.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), "kolvane-e2e-home-"));
  return home;
}

export function testEnvironment(home, extra = {}) {
  return {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_CONFIG_HOME: join(home, ".config"),
    GSETTINGS_BACKEND: "memory",
    GTK_A11Y: "none",
    NO_AT_BRIDGE: "1",
    ...extra,
  };
}

// Copies a fixture folder to a temporary place the test may change.
export function copyFixture(name) {
  const target = mkdtempSync(join(tmpdir(), `kolvane-${name}-`));
  cpSync(join(here, "fixtures", name), target, { recursive: true });
  return target;
}

// `program` stands in for the editor's executable, as a wrapper that starts it.
export async function startEditor({ args = [], env = {}, cwd, program = binary } = {}) {
  ensureDisplay();
  const home = makeHome();
  const webDriver = await startWebDriver({ env: testEnvironment(home, env), cwd: cwd ?? home, detached: true });
  const driverProcess = webDriver.process;
  const killAll = () => {
    try {
      process.kill(-driverProcess.pid, "SIGKILL");
    } catch {}
  };
  process.on("exit", killAll);

  let driver;
  try {
    await webDriver.ready();
    driver = await openEditorSession(Builder, webDriver, { binary: program, args });
    await driver.manage().setTimeouts({ script: 30000 });
    await waitFor(() => driver.executeScript("return !!document.querySelector('#app > *')"), {
      timeout: 15000,
      what: "the page to mount",
    });
  } catch (e) {
    killAll();
    throw new Error(`${e.message}\n${webDriver.log()}`);
  }

  const editor = {
    driver,
    home,
    get log() {
      return webDriver.log();
    },
    // The editor's own process: WebKitWebDriver's child.
    appPid() {
      const out = spawnSync("pgrep", ["-P", String(driverProcess.pid)], { encoding: "utf8" }).stdout.trim();
      return out ? Number(out.split("\n")[0]) : undefined;
    },
    invoke: (command, args, options) => invoke(driver, command, args, options),
    async screenshot(name) {
      const png = await driver.takeScreenshot();
      const { writeFileSync } = await import("node:fs");
      writeFileSync(join(artifacts, `${name}.png`), png, "base64");
    },
    async stop() {
      try {
        await withTimeout(driver.quit(), 10000, "closing the session");
      } catch {}
      killAll();
      rmSync(home, { recursive: true, force: true });
    },
  };
  return editor;
}

// Calls the bridge from the page and reports the outcome; bytes come back as a number list.
export async function invoke(driver, command, args, options) {
  return driver.executeAsyncScript(
    `const [command, args, options, done] = arguments;
     window.__KOLVANE__.invoke(command, args && args.__bytes ? Uint8Array.from(args.list) : args, options)
       .then((value) => done({ ok: true, value: value instanceof ArrayBuffer ? { bytes: Array.from(new Uint8Array(value)) } : value }))
       .catch((error) => done({ ok: false, error: String(error) }));`,
    command,
    args ?? {},
    options ?? {},
  );
}

export function bytesArg(list) {
  return { __bytes: true, list: Array.from(list) };
}
