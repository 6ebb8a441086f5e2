// WebKitWebDriver on a port of its own, and a session on the editor through it. Stopping the
// driver and what hangs below it is the caller's: the tests and the benchmarks end them
// differently.
import { spawn } from "node:child_process";
import { createServer } from "node:net";
import { waitFor, withTimeout } from "./wait.mjs";

export function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

// Started, not yet listening: `ready()` waits for its status to answer. `log()` is its
// standard error so far.
export async function startWebDriver({ env, cwd, detached = false }) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "ignore", "pipe"], detached, env, cwd });
  let log = "";
  child.stderr.on("data", (d) => (log += d));
  const url = `http://127.0.0.1:${port}`;
  return {
    process: child,
    url,
    log: () => log,
    ready: (timeout = 10000) =>
      waitFor(async () => (await fetch(`${url}/status`)).ok, { timeout, what: "WebKitWebDriver to listen" }),
  };
}

// `Builder` is selenium-webdriver's, from the caller's own packages.
export function openEditorSession(Builder, webDriver, { binary, args = [], timeout = 30000 }) {
  const capabilities = {
    browserName: "kolvane",
    "webkitgtk:browserOptions": { binary, args: [...args, "--automation"] },
  };
  return withTimeout(
    new Builder().usingServer(webDriver.url).withCapabilities(capabilities).build(),
    timeout,
    "creating the WebDriver session",
  );
}
