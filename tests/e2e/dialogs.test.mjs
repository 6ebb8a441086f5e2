// Native dialogs in the real window, answered from outside with xdotool as a user would.
import { test, before, after, afterEach } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { artifacts, copyFixture, startEditor, waitFor } from "./harness.mjs";
import { visibleWindows, xdotoolSync as xdotool } from "./native_dialogs.mjs";

let editor;
let pid;
const folders = [];
before(async () => {
  editor = await startEditor();
  pid = editor.appPid();
});
after(async () => {
  await editor?.stop();
  for (const folder of folders) rmSync(folder, { recursive: true, force: true });
});

function fixture(name) {
  const folder = copyFixture(name);
  folders.push(folder);
  return folder;
}

function emptyFolder() {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-dialogs-"));
  folders.push(folder);
  return folder;
}

// The editor's visible windows; xdotool matches the title as a regular expression.
const windows = (title = ".*") => visibleWindows(pid, title);

// Waits for the dialog and gives it the keyboard, so that plain key presses reach it.
async function focusDialog(title) {
  const [id] = await waitFor(() => windows(title).length && windows(title), {
    timeout: 30000,
    what: `a window titled "${title}"`,
  });
  xdotool("windowfocus", "--sync", id);
  return id;
}

async function waitClosed(title) {
  await waitFor(() => windows(title).length === 0, { timeout: 20000, what: `the window "${title}" to close` });
}

// A dialog left open by a failed case would swallow the next case's keys.
afterEach(() => {
  for (const id of windows().filter((id) => !windows("kolvane").includes(id))) {
    try {
      xdotool("windowfocus", "--sync", id);
      xdotool("key", "Escape");
    } catch {}
  }
});

// Starts a command in the page and leaves it running: a dialog holds its answer back until it
// closes, and the test must be free to drive the dialog meanwhile.
async function startCall(command, args) {
  return editor.driver.executeScript(
    `const [command, args] = arguments;
     const calls = (window.__e2eCalls ??= []);
     const call = { done: false };
     calls.push(call);
     window.__KOLVANE__.invoke(command, args).then(
       (value) => Object.assign(call, { done: true, ok: true, value }),
       (error) => Object.assign(call, { done: true, ok: false, error: String(error) }));
     return calls.length - 1;`,
    command,
    args,
  );
}

async function callState(id) {
  return editor.driver.executeScript("return window.__e2eCalls[arguments[0]]", id);
}

async function answerOf(id) {
  const { done, ...answer } = await waitFor(async () => {
    const call = await callState(id);
    return call.done && call;
  }, { timeout: 30000, what: `the answer of call ${id}` });
  return answer;
}

const readText = async (path) => {
  const reply = await editor.invoke("plugin:fs|read_text_file", { path });
  return reply.ok ? { ok: true, text: Buffer.from(reply.value.bytes).toString("utf8") } : reply;
};

const forbidden = (path) => ({ ok: false, error: `forbidden path: ${path}` });

const folderPicks = [
  {
    name: "a recursive pick admits everything below the folder",
    recursive: true,
    readable: ["top.md", "notes/middle.md", "notes/drafts/deep.md"],
    refused: [],
  },
  {
    name: "a pick without recursion admits the folder's direct entries only",
    recursive: false,
    readable: ["top.md"],
    refused: ["notes/middle.md", "notes/drafts/deep.md"],
  },
];

// The fixture's "project" has a neighbour "project-old": with two names to choose from, the
// location field cannot complete the typed name on its own (it would add a "/" and open the
// folder instead of choosing it).
for (const pick of folderPicks) {
  test(`folder picker: ${pick.name}`, async () => {
    const tree = fixture("tree");
    const folder = join(tree, "project");
    const neighbour = join(tree, "project-old/old.md");
    for (const name of [...pick.readable, ...pick.refused])
      assert.deepEqual(await readText(join(folder, name)), forbidden(join(folder, name)), `${name} before the pick`);

    const call = await startCall("plugin:dialog|open", {
      options: { directory: true, recursive: pick.recursive, multiple: false },
    });
    await focusDialog("Ordner öffnen");
    // The page keeps working while the dialog is up.
    assert.equal((await editor.invoke("greet", { name: "Dialog" })).ok, true);
    assert.equal((await callState(call)).done, false);
    xdotool("key", "ctrl+l");
    xdotool("type", "--delay", "15", folder);
    xdotool("key", "Return");

    assert.deepEqual(await answerOf(call), { ok: true, value: folder });
    await waitClosed("Ordner öffnen");
    for (const name of pick.readable)
      assert.deepEqual(await readText(join(folder, name)), { ok: true, text: readFileSync(join(folder, name), "utf8") }, name);
    for (const name of pick.refused)
      assert.deepEqual(await readText(join(folder, name)), forbidden(join(folder, name)), name);
    assert.deepEqual(await readText(neighbour), forbidden(neighbour));
    const listing = await editor.invoke("plugin:fs|read_dir", { path: folder });
    assert.equal(listing.ok, true, JSON.stringify(listing));
    assert.deepEqual(listing.value.map((e) => [e.name, e.isDirectory, e.isFile]).sort(), [
      ["notes", true, false],
      ["top.md", false, true],
    ]);
  });
}

test("folder picker: cancelling answers null and admits nothing", async () => {
  const folder = join(fixture("tree"), "project");
  const call = await startCall("plugin:dialog|open", {
    options: { directory: true, recursive: true, multiple: false, defaultPath: folder },
  });
  await focusDialog("Ordner öffnen");
  xdotool("key", "Escape");
  assert.deepEqual(await answerOf(call), { ok: true, value: null });
  await waitClosed("Ordner öffnen");
  // The dialog started in the folder, yet only a choice admits it.
  assert.deepEqual(await readText(join(folder, "top.md")), forbidden(join(folder, "top.md")));
});

// The name field has the focus with the base name "Unbenannt" selected: typing replaces the
// base name and keeps ".md"; Ctrl+A first replaces the whole name.
const saves = [
  { name: "accepting the proposal answers Unbenannt.md in the given folder", keys: [], answer: "Unbenannt.md" },
  { name: "typing over the selected base name keeps .md", keys: [["type", "Notizen"]], answer: "Notizen.md" },
  { name: "a whole name typed without an extension gets .md", keys: [["key", "ctrl+a"], ["type", "Notizen"]], answer: "Notizen.md" },
  { name: "a whole name typed with an extension keeps it", keys: [["key", "ctrl+a"], ["type", "Liste.markdown"]], answer: "Liste.markdown" },
  { name: "cancelling answers null", keys: [["key", "Escape"]], cancel: true, answer: null },
];

for (const save of saves) {
  test(`save dialog: ${save.name}`, async () => {
    const folder = emptyFolder();
    const call = await startCall("plugin:dialog|save", {
      options: { defaultPath: join(folder, "Unbenannt.md"), filters: [{ name: "Markdown", extensions: ["md"] }] },
    });
    await focusDialog("Speichern unter");
    for (const [kind, what] of save.keys) xdotool(...(kind === "type" ? ["type", "--delay", "15", what] : ["key", what]));
    if (!save.cancel) xdotool("key", "Return");
    const chosen = save.answer && join(folder, save.answer);
    assert.deepEqual(await answerOf(call), { ok: true, value: chosen });
    await waitClosed("Speichern unter");

    // The chosen file alone joins the scope: it can be written, its neighbours cannot.
    const neighbour = join(folder, "Nachbar.md");
    const write = (path) =>
      editor.invoke("plugin:fs|write_text_file", { __bytes: true, list: [...Buffer.from("# Neu\n")] }, {
        headers: { path: encodeURIComponent(path) },
      });
    assert.deepEqual(await write(neighbour), forbidden(neighbour));
    if (chosen) {
      assert.deepEqual(await write(chosen), { ok: true, value: null });
      assert.equal(readFileSync(chosen, "utf8"), "# Neu\n");
    } else {
      assert.deepEqual(await write(join(folder, "Unbenannt.md")), forbidden(join(folder, "Unbenannt.md")));
    }
  });
}

test('alert("hi") shows a message box and the page goes on at once', async () => {
  // Returns while the box is still up: the page does not wait for it.
  assert.equal(await editor.driver.executeScript('alert("hi"); return "returned";'), "returned");
  const box = await focusDialog("Hinweis");
  spawnSync("import", ["-window", box, join(artifacts, "alert-box.png")], { timeout: 30000 });
  assert.equal((await editor.invoke("greet", { name: "Box" })).ok, true);
  xdotool("key", "Return");
  await waitClosed("Hinweis");
});

test("a message command answers only once its box is closed", async () => {
  const call = await startCall("plugin:dialog|message", { message: "Gespeichert?", title: "Frage", kind: "warning" });
  await focusDialog("Frage");
  assert.equal((await callState(call)).done, false);
  xdotool("key", "Return");
  assert.deepEqual(await answerOf(call), { ok: true, value: null });
  await waitClosed("Frage");
});
