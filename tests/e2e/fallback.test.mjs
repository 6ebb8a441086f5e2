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
  try {
    const results = await editor.driver.executeAsyncScript(
      `const [file, done] = arguments;
       window.fetch = () => Promise.reject(new TypeError("scheme transport unavailable"));
       const { invoke } = window.__KOLVANE__;
       const outcome = (p) => p.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }));
       Promise.all([
         outcome(invoke("greet", { name: "Kanal" })),
         outcome(invoke("get_initial_file", {})),
         outcome(invoke("plugin:fs|read_text_file", { path: file })),
         outcome(invoke("plugin:dialog|confirm", { message: "x" })),
       ]).then(done);`,
      file,
    );
    const [greet, initial, read, refused] = results;
    assert.match(greet.value, /^Hello, Kanal! /);
    assert.equal(initial.value, file);
    assert.deepEqual(read, { ok: true, value: [...content] });
    assert.deepEqual(refused, { ok: false, error: "Command plugin:dialog|confirm not allowed by ACL" });
  } finally {
    await editor.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
