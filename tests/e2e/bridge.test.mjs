// The message bridge in the real window: replies, refusals, malformed requests.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { startEditor, bytesArg, knownKeyBinary, knownInvokeKey } from "./harness.mjs";

let editor;
before(async () => {
  // The build with a known key: these tests send requests by hand, which needs the key.
  editor = await startEditor({ program: knownKeyBinary });
});
after(async () => {
  await editor?.stop();
});

// A fetch the page makes by hand, so each bridge check can be broken on purpose.
async function rawFetch(init) {
  return editor.driver.executeAsyncScript(
    `const [init, done] = arguments;
     const { path = "/greet", ...rest } = init;
     const timer = setTimeout(() => done({ pending: true }), rest.waitMs ?? 5000);
     fetch("bridge://localhost" + path, rest)
       .then(async (r) => { clearTimeout(timer); done({ status: r.status, reply: r.headers.get("Kolvane-Reply"), body: await r.text() }); })
       .catch((e) => { clearTimeout(timer); done({ failed: String(e) }); });`,
    init,
  );
}

const bridgeHeaders = (key) => ({ "Kolvane-Invoke-Key": key, "Kolvane-Callback": "1", "Kolvane-Error": "2" });

const greeting = /^Hello, Welt! .+/;

test("own commands answer through the bridge", async (t) => {
  const cases = [
    { command: "greet", args: { name: "Welt" }, ok: true, value: greeting },
    { command: "greet", args: { name: "" }, ok: true, value: /^Hello, ! / },
    { command: "nope", args: {}, ok: false, error: "Command nope not found" },
    { command: "greet", args: {}, ok: false,
      error: "invalid args `name` for command `greet`: command greet missing required key name" },
    { command: "greet", args: bytesArg([1, 2, 3]), ok: false,
      error: "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call used a bytes payload" },
    { command: "get_initial_file", args: {}, ok: true, value: null },
    // Names a URL would fold or split reach the dispatch as they are.
    ...["", ".", "..", "a/b", "/", "x\u0000y", "~", "~.", "%2e", "a\\b"].map((command) => ({
      command,
      args: {},
      ok: false,
      error: `Command ${command} not found`,
    })),
  ];
  for (const c of cases) {
    await t.test(`${c.command} ${JSON.stringify(c.args)}`, async () => {
      const r = await editor.invoke(c.command, c.args);
      assert.equal(r.ok, c.ok, JSON.stringify(r));
      if (!c.ok) assert.equal(r.error, c.error);
      else if (c.value instanceof RegExp) assert.match(r.value, c.value);
      else assert.equal(r.value, c.value);
    });
  }
});

test("service commands are admitted or refused by the grants", async () => {
  const refused = await editor.invoke("plugin:dialog|confirm", { message: "x" });
  assert.deepEqual(refused, { ok: false, error: "Command plugin:dialog|confirm not allowed by ACL" });
  const unknown = await editor.invoke("plugin:fs|scope-app-index", {});
  assert.deepEqual(unknown, { ok: false, error: "Command scope-app-index not found" });
});

test("the key is the system generator's and a wrong one gets no reply", async () => {
  const headers = (k) => ({ "Content-Type": "application/json", ...bridgeHeaders(k) });
  // The seam answers getrandom with known bytes: the key works only if it was drawn there.
  const good = await rawFetch({ method: "POST", headers: headers(knownInvokeKey), body: JSON.stringify({ name: "a" }) });
  assert.equal(good.reply, "ok", JSON.stringify(good));
  // No status, no headers, no body: the load fails as if there were no bridge.
  const wrong = await rawFetch({ method: "POST", headers: headers(knownInvokeKey + "x"), body: JSON.stringify({ name: "a" }) });
  assert.match(wrong.failed ?? "", /TypeError/, JSON.stringify(wrong));
});

test("wrong-key requests are let go with their bodies", async (t) => {
  const pid = editor.appPid();
  const rssMiB = () => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]) / 1024;
  const send = (count) =>
    editor.driver.executeAsyncScript(
      `const [count, headers, done] = arguments;
       const body = new Uint8Array(1 << 20).fill(7);
       const outcome = { failed: 0, answered: 0 };
       (async () => {
         for (let sent = 0; sent < count; sent += 50)
           await Promise.all(Array.from({ length: Math.min(50, count - sent) }, () =>
             fetch("bridge://localhost/greet", { method: "POST", body, headers })
               .then(() => outcome.answered++, () => outcome.failed++)));
         done(outcome);
       })();`,
      count,
      { "Content-Type": "application/octet-stream", ...bridgeHeaders("wrong") },
    );
  await editor.driver.manage().setTimeouts({ script: 240000 });
  try {
    await send(50); // the allocator's own first growth is not what is measured
    const before = rssMiB();
    assert.deepEqual(await send(1000), { failed: 1000, answered: 0 });
    const grown = rssMiB() - before;
    t.diagnostic(`host memory grew by ${grown.toFixed(1)} MiB`);
    assert.ok(grown < 50, `the host grew by ${grown.toFixed(1)} MiB over 1,000 requests of 1 MiB`);
  } finally {
    await editor.driver.manage().setTimeouts({ script: 30000 });
  }
  assert.match((await editor.invoke("greet", { name: "Welt" })).value, greeting);
});

test("malformed bridge requests get a clear error and the host keeps working", async (t) => {
  const base = bridgeHeaders(knownInvokeKey);
  const cases = [
    { name: "malformed JSON", init: { method: "POST", headers: { ...base, "Content-Type": "application/json" }, body: "{nope" }, status: 400, text: /not valid JSON/ },
    { name: "wrong content type", init: { method: "POST", headers: { ...base, "Content-Type": "text/plain" }, body: "x" }, status: 415, text: /unsupported content type/ },
    { name: "missing key header", init: { method: "POST", headers: { "Content-Type": "application/json", "Kolvane-Callback": "1", "Kolvane-Error": "2" }, body: "{}" }, status: 400, text: /Kolvane-Invoke-Key/ },
    { name: "missing callback headers", init: { method: "POST", headers: { "Content-Type": "application/json", "Kolvane-Invoke-Key": knownInvokeKey }, body: "{}" }, status: 400, text: /callback/ },
    { name: "GET", init: { method: "GET", headers: base }, status: 405, text: /only POST/ },
    { name: "oversized header", init: { method: "POST", headers: { ...base, "Content-Type": "application/json", "X-Big": "a".repeat(70000) }, body: "{}" }, status: 431, text: /too large/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await rawFetch(c.init);
      assert.equal(r.status, c.status, JSON.stringify(r));
      assert.equal(r.reply, "error");
      assert.match(JSON.parse(r.body), c.text);
    });
  }
  const after = await editor.invoke("greet", { name: "Welt" });
  assert.match(after.value, greeting);
});

// A page from elsewhere never gets into the main frame: the host's navigation policy refuses it,
// also when WebDriver asks, so the main frame's commands always come from the app page.
test("a page from elsewhere never replaces the app page, and the bridge keeps answering it", async () => {
  const server = createServer((_, res) => {
    res.writeHead(200, { "Content-Type": "text/html" });
    res.end("<!doctype html><title>remote</title><p>remote</p>");
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  try {
    await editor.driver.get(`http://127.0.0.1:${server.address().port}/`).catch(() => {});
    assert.equal(await editor.driver.executeScript("return location.href"), "app://localhost/");
    const after = await editor.invoke("greet", { name: "Welt" });
    assert.match(after.value, greeting);
  } finally {
    server.close();
  }
});
