// Nothing unsaved goes without a question: closing a changed tab and closing the window ask in
// a native dialog, answered from outside with xdotool; each answer is checked by the bytes on
// disk. The window is closed as a window manager closes it, and the exit status is the real one.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { binary, buildDir, ensureDisplay, makeHome, startEditor, testEnvironment, waitFor } from "./harness.mjs";

ensureDisplay();
const question = "Ungespeicherte Änderungen";
// Long enough that the text fills the editor, so a click anywhere in it lands in the text.
const original = `# Notiz\n\n${Array.from({ length: 40 }, (_, i) => `Zeile ${i + 1}`).join("\n\n")}\n`;

function xdotool(...args) {
  const run = spawnSync("xdotool", args, { encoding: "utf8", timeout: 30000 });
  if (run.status !== 0) throw new Error(`xdotool ${args.join(" ")} failed: ${run.stderr || run.error}`);
  return run.stdout.trim();
}

function windows(pid, title) {
  const run = spawnSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`], {
    encoding: "utf8",
    timeout: 20000,
  });
  return run.stdout.trim().split("\n").filter(Boolean);
}

async function answer(pid, title, key) {
  const [id] = await waitFor(() => windows(pid, title).length && windows(pid, title), {
    timeout: 20000,
    what: `the dialog "${title}"`,
  });
  xdotool("windowfocus", "--sync", id);
  xdotool("key", key);
  await waitFor(() => windows(pid, title).length === 0, { timeout: 15000, what: `the dialog "${title}" to close` });
}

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

for (const sequence of tabSequences) {
  test(`closing a changed tab asks; ${sequence.join(", ")} each do what they say`, async (t) => {
    const { folder, file } = noteFile();
    const editor = await startEditor({ args: [file] });
    t.after(async () => {
      await editor.stop();
      rmSync(folder, { recursive: true, force: true });
    });
    const { driver } = editor;
    const tabs = () =>
      driver.executeScript("return [...document.querySelectorAll('.tab .tab-name')].map((t) => t.textContent.trim())");
    await waitFor(async () => (await tabs()).length === 1, { what: "the start file's tab" });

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

// The editor without WebDriver, so that its own exit status is seen.
function launch(file) {
  const home = makeHome();
  const child = spawn(binary, [file], { env: testEnvironment(home), stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr += d));
  const exited = new Promise((resolve) => child.on("exit", (code, signal) => resolve({ code, signal })));
  return {
    child,
    exited,
    stderr: () => stderr,
    stop() {
      child.kill("SIGKILL");
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Types into the rich-text view as a user would: a click into the text, then keys. The page is
// up once its folder button answers; the start file's tab follows within a read.
async function typeIntoDocument(pid, text) {
  const [id] = await waitFor(() => windows(pid, "kolvane").length && windows(pid, "kolvane"), {
    timeout: 20000,
    what: "the window",
  });
  await waitFor(
    () => {
      xdotool("mousemove", "--window", id, "130", "32", "click", "1");
      return windows(pid, "Ordner öffnen").length > 0;
    },
    { timeout: 30000, interval: 1000, what: "the folder button to answer" },
  );
  await waitFor(
    () => {
      for (const picker of windows(pid, "Ordner öffnen")) {
        xdotool("windowfocus", "--sync", picker);
        xdotool("key", "Escape");
      }
      return windows(pid, "Ordner öffnen").length === 0;
    },
    { timeout: 20000, interval: 500, what: "the folder pickers to close" },
  );
  xdotool("windowfocus", "--sync", id);
  xdotool("mousemove", "--window", id, "520", "300", "click", "1");
  xdotool("key", "ctrl+End");
  xdotool("type", "--delay", "20", text);
  return id;
}

const closeWindow = (id) => spawnSync(join(buildDir, "tests/seams/close_window"), [id]);

const exitWithin = (run, ms) =>
  Promise.race([run.exited, new Promise((_, reject) => setTimeout(() => reject(new Error("still running")), ms))]);

const windowCases = [
  { name: "Speichern saves every changed document, then quits with 0", key: "alt+s", disk: (text) => text.endsWith("x\n") || text.endsWith("x") },
  { name: "Verwerfen quits with 0 and leaves the file as it was", key: "alt+v", disk: (text) => text === original },
];

for (const c of windowCases) {
  test(`closing the window with a changed tab asks once: ${c.name}`, async (t) => {
    const { folder, file } = noteFile();
    const run = launch(file);
    t.after(() => {
      run.stop();
      rmSync(folder, { recursive: true, force: true });
    });
    const id = await typeIntoDocument(run.child.pid, "x");
    closeWindow(id);
    await answer(run.child.pid, question, c.key);
    const { code } = await exitWithin(run, 15000);
    assert.equal(code, 0, run.stderr());
    assert.ok(c.disk(readFileSync(file, "utf8")), JSON.stringify(readFileSync(file, "utf8")));
  });
}

test("closing the window with a changed tab: Abbrechen and Escape keep the window", async (t) => {
  const { folder, file } = noteFile();
  const run = launch(file);
  t.after(() => {
    run.stop();
    rmSync(folder, { recursive: true, force: true });
  });
  const id = await typeIntoDocument(run.child.pid, "x");
  for (const key of ["alt+a", "Escape"]) {
    closeWindow(id);
    await answer(run.child.pid, question, key);
    assert.deepEqual(windows(run.child.pid, "kolvane"), [id], "the window stays");
    assert.equal(run.child.exitCode, null);
    assert.equal(readFileSync(file, "utf8"), original);
  }
});
