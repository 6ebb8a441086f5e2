// Nothing unsaved goes without a question: closing a changed tab and closing the window ask in
// a native dialog, answered from outside with xdotool; each answer is checked by the bytes on
// disk. The window is closed as a window manager closes it, and the exit status is the editor's.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { binary, buildDir, ensureDisplay, startEditor, waitFor } from "./harness.mjs";
import { pressInWindow as answer, visibleWindows as windows, xdotoolSync as xdotool } from "./native_dialogs.mjs";

ensureDisplay();
const question = "Ungespeicherte Änderungen";
// Long enough that the text fills the editor, so a click anywhere in it lands in the text.
const original = `# Notiz\n\n${Array.from({ length: 40 }, (_, i) => `Zeile ${i + 1}`).join("\n\n")}\n`;

function noteFile() {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-unsaved-"));
  const file = join(folder, "notiz.md");
  writeFileSync(file, original);
  return { folder, file };
}

// The three answers by their mnemonics; Escape closes the box without a choice. The answers
// that keep the tab come first, so that one start of the editor serves a sequence.
const tabSequences = [
  ["Abbrechen", "Escape", "Speichern"],
  ["Verwerfen"],
];
const keys = { Speichern: "alt+s", Verwerfen: "alt+v", Abbrechen: "alt+a", Escape: "Escape" };

// The editor started on file, gone with the test together with folder; `tabs` reads the tab names.
async function startOnNote(t, file, folder, options = {}) {
  const editor = await startEditor({ args: [file], ...options });
  t.after(async () => {
    await editor.stop();
    rmSync(folder, { recursive: true, force: true });
  });
  const { driver } = editor;
  const tabs = () =>
    driver.executeScript("return [...document.querySelectorAll('.tab .tab-name')].map((t) => t.textContent.trim())");
  await waitFor(async () => (await tabs()).length === 1, { what: "the start file's tab" });
  return { editor, driver, tabs };
}

for (const sequence of tabSequences) {
  test(`closing a changed tab asks; ${sequence.join(", ")} each do what they say`, async (t) => {
    const { folder, file } = noteFile();
    const { editor, driver, tabs } = await startOnNote(t, file, folder);

    for (const name of sequence) {
      await t.test(name, async () => {
        // A chord's modifiers stay down until its sendKeys ends: the text goes in a call of its own.
        const richText = await driver.findElement(By.css(".tiptap-editor .ProseMirror"));
        await richText.sendKeys(Key.chord(Key.CONTROL, Key.END));
        await richText.sendKeys(" neu");
        await waitFor(async () => (await tabs())[0] === "notiz.md •", { what: "the tab to be changed" });
        const before = readFileSync(file, "utf8");
        await driver.findElement(By.css(".tab .close-btn")).click();
        await answer(editor.appPid(), question, keys[name]);
        if (name === "Speichern" || name === "Verwerfen") {
          await waitFor(async () => (await tabs()).length === 0, { what: "the tab to close" });
          if (name === "Speichern") assert.match(readFileSync(file, "utf8"), /neu\n?$/);
          else assert.equal(readFileSync(file, "utf8"), before);
          return;
        }
        assert.deepEqual(await tabs(), ["notiz.md •"]);
        assert.equal(readFileSync(file, "utf8"), before);
        // Saved, so the next answer starts from a tab changed by it alone.
        await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
        await waitFor(async () => (await tabs())[0] === "notiz.md", { what: "the save" });
      });
    }
  });
}

// The editor under WebDriver, started through a wrapper that records its exit status, so that
// the edit is made and seen through the page and the status is the editor's own.
async function recordedEditor(t, file) {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-status-"));
  const status = join(folder, "status");
  const wrapper = join(folder, "kolvane");
  writeFileSync(wrapper, `#!/bin/sh\n'${binary}' "$@"\necho $? > '${status}'\n`);
  chmodSync(wrapper, 0o755);
  const { editor, driver, tabs } = await startOnNote(t, file, folder, { program: wrapper });
  const richText = await driver.findElement(By.css(".tiptap-editor .ProseMirror"));
  await richText.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await richText.sendKeys("x");
  await waitFor(async () => (await tabs())[0] === "notiz.md •", { what: "the tab to be changed" });
  // The wrapper is WebDriver's child; the window belongs to the editor, its child.
  const pid = Number(spawnSync("pgrep", ["-P", String(editor.appPid())], { encoding: "utf8" }).stdout.trim().split("\n")[0]);
  const [id] = windows(pid, "kolvane");
  return {
    pid,
    id,
    exitStatus: () =>
      waitFor(() => existsSync(status) && readFileSync(status, "utf8").trim(), { timeout: 15000, what: "the exit status" }).then(Number),
  };
}

const closeWindow = (id) => spawnSync(join(buildDir, "tests/seams/close_window"), [id]);

const windowCases = [
  { name: "Speichern saves every changed document, then quits with 0", key: "alt+s", disk: (text) => /x\n?$/.test(text) },
  { name: "Verwerfen quits with 0 and leaves the file as it was", key: "alt+v", disk: (text) => text === original },
];

for (const c of windowCases) {
  test(`closing the window with a changed tab asks once: ${c.name}`, async (t) => {
    const { folder, file } = noteFile();
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const editor = await recordedEditor(t, file);
    closeWindow(editor.id);
    await answer(editor.pid, question, c.key);
    assert.equal(await editor.exitStatus(), 0);
    assert.ok(c.disk(readFileSync(file, "utf8")), JSON.stringify(readFileSync(file, "utf8")));
  });
}

test("closing the window with a changed tab: Abbrechen and Escape keep the window", async (t) => {
  const { folder, file } = noteFile();
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const editor = await recordedEditor(t, file);
  for (const key of ["alt+a", "Escape"]) {
    closeWindow(editor.id);
    await answer(editor.pid, question, key);
    assert.deepEqual(windows(editor.pid, "kolvane"), [editor.id], "the window stays");
    assert.equal(readFileSync(file, "utf8"), original);
  }
});
