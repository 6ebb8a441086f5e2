// The editor in its real window: a folder picked in the native dialog, files opened in tabs,
// edited in the rich-text view and as Markdown source, saved, created, and opened at start.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { copyFixture, ensureDisplay, startEditor, waitFor, waitForValue } from "./harness.mjs";
import { answerDialog, pickFolder } from "./native_dialogs.mjs";

ensureDisplay();

// The page sorts with the web view's default locale; pinned, so the order below holds on
// every machine (a POSIX locale would put "C.md" first).
const locale = { LANG: "de_DE.UTF-8", LC_ALL: "de_DE.UTF-8" };

// The side panel's rows as the user sees them.
async function rows(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".file-list .file-item")].map((row) =>
      (row.classList.contains("is-dir") ? "dir " : "file ") +
      row.querySelector(".icon").textContent + " " + row.querySelector(".name").textContent);`);
}

const waitForRows = (driver, expected, what) => waitForValue(() => rows(driver), expected, what);

// Each tab's label ("a.md", or "a.md •" when changed) and which one is active.
async function tabs(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".tab-bar .tab")].map((tab) =>
      (tab.classList.contains("active") ? "> " : "  ") + tab.querySelector(".tab-name").textContent.trim());`);
}

const waitForTabs = (driver, expected) => waitForValue(() => tabs(driver), expected, "the tabs");

async function clickRow(driver, name) {
  const row = await driver.executeScript(
    `return [...document.querySelectorAll(".file-item")].find((row) => row.querySelector(".name").textContent === arguments[0]);`,
    name,
  );
  assert.ok(row, `a row named ${name}`);
  await row.click();
}

async function clickTab(driver, name) {
  const tab = await driver.executeScript(
    `return [...document.querySelectorAll(".tab-bar .tab")].find((tab) => tab.querySelector(".tab-name").firstChild.textContent.trim() === arguments[0]);`,
    name,
  );
  assert.ok(tab, `a tab named ${name}`);
  await tab.click();
}

const richText = (driver) => driver.findElement(By.css(".tiptap-editor .ProseMirror"));

// Sending keys to the rich-text view focuses it with the caret at the start: move to the end.
async function toDocumentEnd(driver) {
  await richText(driver).sendKeys(Key.chord(Key.CONTROL, Key.END));
}

async function waitForHeading(driver, text) {
  await waitFor(() => driver.executeScript("return document.querySelector('.tiptap-editor h1')?.textContent === arguments[0]", text), {
    timeout: 15000,
    what: `the editor to show the heading ${text}`,
  });
}

// Every toast text that comes up, so a check cannot miss one that shows only 2 s.
async function recordToasts(driver) {
  await driver.executeScript(`
    window.__toasts = [];
    let last = null;
    new MutationObserver(() => {
      const text = document.querySelector(".toast")?.textContent ?? null;
      if (text !== last && text !== null) window.__toasts.push(text);
      last = text;
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
}

const waitForToasts = (driver, expected) =>
  waitForValue(() => driver.executeScript("return window.__toasts"), expected, "the toasts");

async function ctrlS(driver) {
  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
}

const waitForFile = (path, expected) => waitForValue(() => readFileSync(path, "utf8"), expected, `the text of ${path}`);

// A started editor with a fresh copy of the workspace picked as its folder.
async function workspaceEditor(t) {
  const folder = copyFixture("workspace");
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const editor = await startEditor({ env: locale });
  t.after(() => editor.stop());
  await pickFolder(editor, folder);
  await recordToasts(editor.driver);
  return { editor, driver: editor.driver, folder };
}

const workspaceRows = [
  "dir 📁 archiv",
  "dir 📁 Zettel",
  "file 📄 a.md",
  "file 📄 ärger.md",
  "file 📄 b.md",
  "file 📄 C.md",
];

test("the picked folder lists its folders first, then its Markdown files, each in locale order", async (t) => {
  const { editor, driver, folder } = await workspaceEditor(t);
  // README.MD, notes.markdown and liste.txt are left out; "ä" sorts with "a", "C" after "b".
  await waitForRows(driver, workspaceRows, "the workspace's rows");
  assert.equal(await driver.findElement(By.css(".empty-workspace h1")).getText(), "KolVane");
  await editor.screenshot("empty-workspace");

  await clickRow(driver, "Zettel");
  await waitForRows(driver, ["file 📄 innen.md"], "the rows of Zettel");
  // WebDriver's element text comes back empty for this header; the page's own text is what shows.
  assert.deepEqual(
    await driver.executeScript("const h = document.querySelector('.current-path'); return [h.title, h.innerText]"),
    [join(folder, "Zettel"), "Zettel"],
  );

  // Picking the workspace again is the only way back up.
  await pickFolder(editor, folder);
  await waitForRows(driver, workspaceRows, "the workspace's rows again");
  await clickRow(driver, "archiv");
  await waitFor(() => driver.executeScript("return document.querySelector('.file-list .empty-state')?.textContent === ' Keine Markdown-Dateien gefunden. '"), {
    what: "the empty-state text for a folder without Markdown files",
  });
  assert.deepEqual(await rows(driver), []);
});

test("bold from the toolbar is saved with Ctrl+S as **…**; a second save has nothing to write", async (t) => {
  const { editor, driver, folder } = await workspaceEditor(t);
  const file = join(folder, "a.md");
  await clickRow(driver, "a.md");
  await waitForTabs(driver, ["> a.md"]);
  await waitForHeading(driver, "Alpha");

  await toDocumentEnd(driver);
  await richText(driver).sendKeys(Key.SHIFT, ...Array(6).fill(Key.ARROW_LEFT));
  await waitFor(() => driver.executeScript("return getSelection().toString() === 'Absatz'"), { what: "the word to be selected" });
  const bold = driver.findElement(By.xpath("//div[contains(@class,'format-tools')]/button[b[text()='B']]"));
  await bold.click();
  await waitFor(() => driver.executeScript("return document.querySelector('.tiptap-editor p strong')?.textContent === 'Absatz'"), {
    what: "the word to turn bold",
  });
  await waitFor(async () => /\bis-active\b/.test(await bold.getAttribute("class")), { what: "the B button to show as active" });
  await waitForTabs(driver, ["> a.md •"]);

  await ctrlS(driver);
  await waitForFile(file, "# Alpha\n\nErster **Absatz**");
  await waitForToasts(driver, ["Dokument gespeichert"]);
  await waitForTabs(driver, ["> a.md"]);
  await editor.screenshot("open-document");

  const before = statSync(file);
  await ctrlS(driver);
  await waitForToasts(driver, ["Dokument gespeichert", "Keine Änderungen zum Speichern"]);
  const after = statSync(file);
  assert.deepEqual([after.ino, after.mtimeMs], [before.ino, before.mtimeMs], "the second save wrote nothing");
  assert.equal(readFileSync(file, "utf8"), "# Alpha\n\nErster **Absatz**");
});

test("source mode shows the Markdown; what is typed there is what the save writes", async (t) => {
  const { editor, driver, folder } = await workspaceEditor(t);
  const file = join(folder, "a.md");
  await clickRow(driver, "a.md");
  await waitForHeading(driver, "Alpha");

  const toggle = driver.findElement(By.css(".toggle-btn"));
  assert.equal(await toggle.getText(), "Markdown Code anzeigen");
  await toggle.click();
  const source = driver.findElement(By.css(".markdown-textarea"));
  await waitFor(() => source.isDisplayed(), { what: "the source area to show" });
  await waitForValue(() => toggle.getText(), "Zurück zu WYSIWYG", "the mode button's text");
  assert.equal(await source.getAttribute("value"), "# Alpha\n\nErster Absatz");
  assert.equal(await driver.findElement(By.css(".tiptap-editor")).isDisplayed(), false);
  assert.match(await driver.findElement(By.css(".format-tools")).getAttribute("class"), /\bdisabled\b/);
  // The file is already in the editor's own form, so switching changed nothing.
  await waitForTabs(driver, ["> a.md"]);
  await editor.screenshot("source-mode");

  // Formatting buttons take no clicks here.
  await assert.rejects(
    driver.findElement(By.xpath("//div[contains(@class,'format-tools')]/button[b[text()='B']]")).click(),
    { name: "ElementNotInteractableError" },
  );
  assert.equal(await source.getAttribute("value"), "# Alpha\n\nErster Absatz");

  await source.sendKeys(Key.ENTER, Key.ENTER, "Neu *hier* <b>");
  const typed = "# Alpha\n\nErster Absatz\n\nNeu *hier* <b>";
  await waitFor(async () => (await source.getAttribute("value")) === typed, { what: "the typed text in the source area" });
  await waitForTabs(driver, ["> a.md •"]);
  await driver.findElement(By.css(".save-btn")).click();
  await waitForFile(file, typed);
  await waitForToasts(driver, ["Dokument gespeichert"]);
  await waitForTabs(driver, ["> a.md"]);

  await toggle.click();
  // The raw "<b>" has no place in the rich-text view, so that paragraph shows as its source.
  await waitFor(
    () => driver.executeScript("return document.querySelector('.tiptap-editor pre.source-block')?.textContent === 'Neu *hier* <b>'"),
    { what: "the rich-text view to hold the typed paragraph as source" },
  );
  await waitForValue(() => toggle.getText(), "Markdown Code anzeigen", "the mode button's text");
  await waitForTabs(driver, ["> a.md"]);
});

test("switching between tabs without editing leaves every tab and file unchanged", async (t) => {
  const { driver, folder } = await workspaceEditor(t);
  // b.md is not in the editor's own form ("*" bullets, a final line break, a list at the
  // end), so any text the editor sent back on a switch would mark it changed.
  const onDisk = () => ["a.md", "b.md"].map((name) => readFileSync(join(folder, name), "utf8"));
  const original = onDisk();
  await clickRow(driver, "a.md");
  await waitForHeading(driver, "Alpha");
  await clickRow(driver, "b.md");
  await waitForTabs(driver, ["  a.md", "> b.md"]);
  await waitForHeading(driver, "Beta");

  for (const [name, heading, expected] of [
    ["a.md", "Alpha", ["> a.md", "  b.md"]],
    ["b.md", "Beta", ["  a.md", "> b.md"]],
    ["a.md", "Alpha", ["> a.md", "  b.md"]],
  ]) {
    await clickTab(driver, name);
    await waitForTabs(driver, expected);
    await waitForHeading(driver, heading);
  }
  assert.equal(await driver.executeScript("return document.querySelectorAll('.tiptap-editor li').length"), 0);

  // A row whose file has a tab only activates it.
  await clickRow(driver, "b.md");
  await waitForTabs(driver, ["  a.md", "> b.md"]);
  await waitForHeading(driver, "Beta");
  assert.equal(await driver.executeScript("return document.querySelectorAll('.tiptap-editor li').length"), 2);
  assert.deepEqual(onDisk(), original);
});

test("➕ creates Unbenannt.md in the current folder through the save dialog and opens it", async (t) => {
  const { editor, driver, folder } = await workspaceEditor(t);
  await waitForRows(driver, workspaceRows, "the workspace's rows");

  // The dialog proposes "Unbenannt.md" in the current folder; Return takes it.
  await driver.findElement(By.css(".new-btn")).click();
  await answerDialog(editor, "Speichern unter", [["key", "Return"]]);
  await waitForTabs(driver, ["> Unbenannt.md"]);
  assert.equal(readFileSync(join(folder, "Unbenannt.md"), "utf8"), "");
  await waitForRows(driver, [...workspaceRows, "file 📄 Unbenannt.md"], "the rows with the new file");
  assert.equal(await driver.executeScript("return document.querySelector('.tiptap-editor .ProseMirror').textContent"), "");

  // "Unbenannt" is selected in the name entry, so a typed name replaces it and keeps ".md".
  await driver.findElement(By.css(".new-btn")).click();
  await answerDialog(editor, "Speichern unter", [["type", "Quelle"], ["key", "Return"]]);
  await waitForTabs(driver, ["  Unbenannt.md", "> Quelle.md"]);
  assert.equal(readFileSync(join(folder, "Quelle.md"), "utf8"), "");
  await waitForRows(driver, [...workspaceRows, "file 📄 Quelle.md", "file 📄 Unbenannt.md"], "the rows with both new files");
});

const startFiles = [
  { name: "an absolute path", arg: (folder) => join(folder, "a.md"), file: "a.md", tab: "a.md", heading: "Alpha", text: "# Alpha\n\nErster Absatz" },
  { name: "a path relative to the working folder", arg: () => "Zettel/innen.md", cwd: true, file: "Zettel/innen.md", tab: "innen.md", text: "Innen" },
];

for (const c of startFiles) {
  test(`started with ${c.name} to a Markdown file, the editor opens it in a tab and saves it`, async (t) => {
    const folder = copyFixture("workspace");
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    const editor = await startEditor({ args: [c.arg(folder)], env: locale, cwd: c.cwd ? folder : undefined });
    t.after(() => editor.stop());
    const { driver } = editor;
    await recordToasts(driver);
    await waitForTabs(driver, [`> ${c.tab}`]);
    if (c.heading) await waitForHeading(driver, c.heading);
    await waitFor(async () => (await richText(driver).getText()).endsWith(c.text.split("\n").at(-1)), {
      what: "the file's text in the editor",
    });
    // No folder was picked: the side panel has only its open button.
    assert.equal(await driver.executeScript("return document.querySelector('.current-path, .file-list, .new-btn')"), null);

    // The file alone is in scope: it can be saved.
    await toDocumentEnd(driver);
    await richText(driver).sendKeys(" plus");
    await waitForTabs(driver, [`> ${c.tab} •`]);
    await ctrlS(driver);
    await waitForFile(join(folder, c.file), `${c.text} plus`);
    await waitForToasts(driver, ["Dokument gespeichert"]);
  });
}
