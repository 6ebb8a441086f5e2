// Only top-level documents of the app origin command the host. A page from elsewhere, framed
// by the app page or as the top-level page, is refused on both routes even when it holds a valid
// key, and never sees the key itself; the app's own page holds it only inside the bridge.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { By } from "selenium-webdriver";
import { startEditor, anyPageBinary, knownInvokeKey, waitFor } from "./harness.mjs";

// Served from elsewhere. Before anything else it does what a page after the key would: it
// replaces fetch with one that keeps every call.
const elsewherePage = `<!doctype html><html><head><title>elsewhere</title><script>
  window.__calls = [];
  window.__ownFetch = window.fetch;
  window.fetch = function (url, init) {
    window.__calls.push(JSON.stringify([String(url), init]));
    return window.__ownFetch.apply(this, arguments);
  };
</script></head><body><p>elsewhere</p></body></html>`;

// Every place of the page's own world where the key could sit: the globals (and what they hold,
// a few levels down), the storages and the markup.
const keyHunt = `
  const findKey = (key) => {
    const hits = [];
    const seen = new Set();
    const visit = (value, path, depth) => {
      if (typeof value === "string") return void (value.includes(key) && hits.push(path));
      if (value === null || (typeof value !== "object" && typeof value !== "function")) return;
      if (seen.has(value) || depth > 3 || value instanceof Node) return;
      seen.add(value);
      let names = [];
      try { names = Object.getOwnPropertyNames(value); } catch { return; }
      for (const name of names) {
        let inner;
        try { inner = value[name]; } catch { continue; }
        visit(inner, path + "." + name, depth + 1);
      }
    };
    visit(window, "window", 0);
    for (const storage of ["localStorage", "sessionStorage"])
      try { for (let i = 0; i < window[storage].length; i++) visit(window[storage].getItem(window[storage].key(i)), storage, 0); } catch {}
    if (document.documentElement.outerHTML.includes(key)) hits.push("markup");
    return hits;
  };`;

const commands = [
  "greet",
  "get_initial_file",
  "plugin:fs|read_dir",
  "plugin:fs|read_text_file",
  "plugin:fs|write_text_file",
  "plugin:dialog|open",
  "plugin:dialog|message",
  "plugin:opener|open_url",
];
const args = { name: "x", path: "/", message: "m", url: "https://example.org/", directory: true };

// Run in the document from elsewhere: what it can see, then every command with the valid key.
async function probe(driver) {
  return driver.executeAsyncScript(
    `const [key, commands, args, done] = arguments;
     ${keyHunt}
     (async () => {
       const seen = {
         bridge: typeof window.__KOLVANE__,
         channel: typeof window.webkit?.messageHandlers?.kolvaneIpc,
         // The relay would take this event if it ran here; it runs only in the app's documents.
         relay: !document.dispatchEvent(new CustomEvent("kolvane-bridge-request", {
           detail: JSON.stringify({ id: 1, cmd: "greet", payload: { name: "x" } }), cancelable: true })),
         keySeenByFetch: window.__calls.some((call) => call.includes(key)),
         keyFound: findKey(key),
         scheme: {},
       };
       for (const command of commands)
         seen.scheme[command] = await window.__ownFetch("bridge://localhost/" + encodeURIComponent(command), {
           method: "POST",
           headers: { "Content-Type": "application/json", "Kolvane-Invoke-Key": key, "Kolvane-Callback": "1", "Kolvane-Error": "2" },
           body: JSON.stringify(args),
         }).then(async (r) => ({ reply: r.headers.get("Kolvane-Reply"), value: await r.json() }), (e) => ({ failed: String(e) }));
       done(seen);
     })();`,
    knownInvokeKey,
    commands,
    args,
  );
}

function assertRefusedEverywhere(seen) {
  assert.equal(seen.bridge, "undefined");
  assert.equal(seen.channel, "undefined");
  assert.equal(seen.relay, false);
  assert.equal(seen.keySeenByFetch, false);
  assert.deepEqual(seen.keyFound, []);
  for (const command of commands)
    assert.deepEqual(seen.scheme[command], { reply: "error", value: `Command ${command} not allowed by ACL` }, command);
}

let editor;
let server;
let elsewhere;
before(async () => {
  server = createServer((_, res) => {
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end(elsewherePage);
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  elsewhere = `http://127.0.0.1:${server.address().port}/`;
  // Known key, and a main frame that may show the page from elsewhere: the product's navigation
  // policy never lets one get there (navigation.test.mjs), so this build stands in for a way in.
  editor = await startEditor({ program: anyPageBinary });
});
after(async () => {
  await editor?.stop();
  server?.close();
});

async function appStillAnswers() {
  const r = await editor.invoke("greet", { name: "Welt" });
  assert.match(r.value ?? "", /^Hello, Welt! /, JSON.stringify(r));
}

test("the app's own page holds the key only inside the bridge", async () => {
  const seen = await editor.driver.executeAsyncScript(
    `const [key, done] = arguments;
     ${keyHunt}
     const calls = [];
     const original = window.fetch;
     window.fetch = (...a) => (calls.push(JSON.stringify(a)), original(...a));
     window.__KOLVANE__.invoke("greet", { name: "k" }).then((value) => {
       window.fetch = original;
       done({ value, calls, keyFound: findKey(key) });
     }, (error) => done({ error: String(error) }));`,
    knownInvokeKey,
  );
  assert.match(seen.value ?? "", /^Hello, k! /, JSON.stringify(seen));
  assert.deepEqual(seen.calls, []);
  assert.deepEqual(seen.keyFound, []);
});

test("a page from elsewhere in a frame of the app page is refused on both routes", async () => {
  const { driver } = editor;
  await driver.executeAsyncScript(
    `const [url, done] = arguments;
     const frame = document.createElement("iframe");
     frame.id = "elsewhere";
     frame.onload = () => done();
     frame.src = url;
     document.body.append(frame);`,
    elsewhere,
  );
  try {
    await driver.switchTo().frame(await driver.findElement(By.id("elsewhere")));
    assertRefusedEverywhere(await probe(driver));
  } finally {
    await driver.switchTo().defaultContent();
    await driver.executeScript(`document.getElementById("elsewhere")?.remove();`);
  }
  await appStillAnswers();
});

test("a page from elsewhere as the top-level page is refused on both routes", async () => {
  const { driver } = editor;
  try {
    await driver.get(elsewhere);
    await waitFor(async () => (await driver.getCurrentUrl()) === elsewhere, { what: "the page from elsewhere" });
    assertRefusedEverywhere(await probe(driver));
  } finally {
    await driver.get("app://localhost/");
    await waitFor(() => driver.executeScript("return !!document.querySelector('#app > *')"), {
      what: "the app page again",
    });
  }
  await appStillAnswers();
});
