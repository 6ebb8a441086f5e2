// Files through the real window: large binary content round-trips byte-exact between the page
// and the disk.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startEditor } from "./harness.mjs";

// The same bytes on both sides: the page runs this function's source, the test runs it here.
// The first 256 bytes hold every value once; the rest is xorshift noise, so that a chunk moved,
// dropped or repeated anywhere shows.
function makeBytes(size) {
  const bytes = new Uint8Array(size);
  let state = 0x9e3779b9;
  for (let i = 0; i < size; i++) {
    if (i < 256) {
      bytes[i] = i;
      continue;
    }
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    bytes[i] = state & 0xff;
  }
  return bytes;
}

const size = 10 * 1024 * 1024;
let folder;
let file;
let editor;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "kolvane-files-"));
  // The path travels percent-encoded in a header: give it characters that need it.
  file = join(folder, "Große Datei 100% #1 ?&=.md");
  writeFileSync(file, "# Alt\n");
  // A file named on the command line joins the scope alone.
  editor = await startEditor({ args: [file] });
  await editor.driver.manage().setTimeouts({ script: 180000 });
  assert.deepEqual(await editor.invoke("get_initial_file", {}), { ok: true, value: file });
});

after(async () => {
  await editor?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("a 10 MB file with every byte value round-trips through write_text_file and read_text_file", async () => {
  const outcome = await editor.driver.executeAsyncScript(
    `const [source, size, path, done] = arguments;
     const bytes = new Function("return " + source)()(size);
     const invoke = window.__KOLVANE__.invoke;
     (async () => {
       const written = await invoke("plugin:fs|write_text_file", bytes, { headers: { path: encodeURIComponent(path) } });
       const reply = await invoke("plugin:fs|read_text_file", { path });
       const isBuffer = reply instanceof ArrayBuffer;
       const back = new Uint8Array(isBuffer ? reply : []);
       let firstDifference = -1;
       for (let i = 0; i < Math.max(back.length, bytes.length); i++)
         if (back[i] !== bytes[i]) { firstDifference = i; break; }
       return { written, isBuffer, length: back.length, firstDifference };
     })().then(done, (error) => done({ error: String(error) }));`,
    makeBytes.toString(),
    size,
    file,
  );
  assert.deepEqual(outcome, { written: null, isBuffer: true, length: size, firstDifference: -1 });

  const onDisk = readFileSync(file);
  assert.equal(onDisk.length, size);
  assert.ok(onDisk.equals(makeBytes(size)), "the file on disk holds exactly the page's bytes");
  // Saving goes through a temporary file; none may be left beside the target.
  assert.deepEqual(readdirSync(folder), ["Große Datei 100% #1 ?&=.md"]);
});

test("the file named on the command line is admitted alone", async () => {
  const neighbour = join(folder, "Nachbar.md");
  writeFileSync(neighbour, "# Nachbar\n");
  assert.deepEqual(await editor.invoke("plugin:fs|read_text_file", { path: neighbour }), {
    ok: false,
    error: `forbidden path: ${neighbour}`,
  });
  assert.deepEqual(await editor.invoke("plugin:fs|read_dir", { path: folder }), {
    ok: false,
    error: `forbidden path: ${folder}`,
  });
});
