// When the scheme transport fails, calls travel over the script-message channel instead.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor } from "./harness.mjs";

test("the message channel carries JSON and bytes when fetch is unavailable", async () => {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-fallback-"));
  const file = join(folder, "start.md");
  const content = Buffer.from([0, 1, 127, 128, 255, ...Buffer.from("# Grüße\n")]);
  writeFileSync(file, content);
  const editor = await startEditor({ args: [file] });
  // Names a URL would fold or split: on this route too they reach the dispatch.
  const names = ["", ".", "..", "a/b", "x\u0000y"];
  try {
    const results = await editor.driver.executeAsyncScript(
      `const [file, names, done] = arguments;
       // A policy that forbids the page's connections fails the bridge's own fetch, whatever
       // the page does to window.fetch.
       const policy = document.createElement("meta");
       policy.httpEquiv = "Content-Security-Policy";
       policy.content = "connect-src 'none'";
       document.head.append(policy);
       const { invoke } = window.__KOLVANE__;
       const outcome = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
       Promise.all([
         outcome(invoke("greet", { name: "Kanal" })),
         outcome(invoke("get_initial_file", {})),
         outcome(invoke("plugin:fs|read_text_file", { path: file })),
         outcome(invoke("plugin:dialog|confirm", { message: "x" })),
         ...names.map((name) => outcome(invoke(name, {}))),
       ]).then(done);`,
      file,
      names,
    );
    const [greet, initial, read, refused, ...unknown] = results;
    assert.match(greet.value, /^Hello, Kanal! /);
    assert.equal(initial.value, file);
    assert.deepEqual(read, { ok: true, value: [...content] });
    assert.deepEqual(refused, { ok: false, error: "Command plugin:dialog|confirm not allowed by ACL" });
    assert.deepEqual(
      unknown,
      names.map((name) => ({ ok: false, error: `Command ${name} not found` })),
    );
  } finally {
    await editor.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
