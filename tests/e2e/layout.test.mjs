// The window holds still: whatever the caret does, only the editor's content area scrolls; the
// tab bar, toolbar and side panel stay where they are, in both modes and down to 640 by 480.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { ensureDisplay, startEditor, waitFor, waitForValue } from "./harness.mjs";
import { pickFolder } from "./native_dialogs.mjs";

ensureDisplay();

function tempFolder(t, files) {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-layout-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(folder, name), text);
  return folder;
}

const longDocument = Array.from(
  { length: 200 },
  (_, i) => `Absatz ${i + 1}: ein Satz, der lang genug ist, um im Fenster mehr als eine Zeile zu füllen, wenn es schmal ist.`,
).join("\n\n");

// Where the fixed parts of the page are, and how far each box that must not scroll has scrolled.
async function frame(driver) {
  return driver.executeScript(`
    const box = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return { left: r.left, top: r.top, width: r.width, height: r.height };
    };
    const scrolled = [document.scrollingElement, ...document.querySelectorAll(
      ".app-container, .editor-area, .editor-wrapper-inner, .editor-wrapper, .file-explorer")]
      .filter((element) => element.scrollTop !== 0 || element.scrollLeft !== 0)
      .map((element) => element.className || element.tagName);
    return { boxes: { tabBar: box(".tab-bar"), toolbar: box(".toolbar"), sidePanel: box(".file-explorer") }, scrolled };`);
}

// The window's inner size, set from outside as a user would drag it.
async function resizeWindow(editor, width, height) {
  const found = spawnSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(editor.appPid()), "--name", "^kolvane$"], {
    encoding: "utf8",
    timeout: 15000,
  });
  const [window] = found.stdout.trim().split("\n").filter(Boolean);
  assert.ok(window, "the editor's window is visible");
  spawnSync("xdotool", ["windowsize", window, String(width), String(height)], { timeout: 15000 });
  await waitForValue(
    () => editor.driver.executeScript("return [innerWidth, innerHeight]"),
    [width, height],
    `the window to be ${width} by ${height}`,
  );
}

// Ctrl+End in the editing element, then twenty lines, each after Enter; waits for the last.
async function typeAtEnd(driver, element, word) {
  await element.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await element.sendKeys(...Array.from({ length: 20 }, (_, i) => [Key.ENTER, `${word} ${i + 1}`]).flat());
  const last = `${word} 20`;
  await waitFor(() => driver.executeScript("const e = arguments[0]; return (e.value ?? e.innerText).trimEnd().endsWith(arguments[1])", element, last), {
    timeout: 15000,
    what: `the typed line "${last}"`,
  });
}

// The toolbar's buttons as drawn: each one's box, and whether its label fits on one line.
async function toolbarButtons(driver) {
  return driver.executeScript(`
    return [...document.querySelectorAll(".toolbar button")].map((button) => {
      const r = button.getBoundingClientRect();
      const style = getComputedStyle(button);
      const padding = parseFloat(style.paddingTop) + parseFloat(style.paddingBottom);
      return {
        text: button.textContent.trim(),
        left: r.left, right: r.right, top: r.top, bottom: r.bottom,
        // Two lines of text are at least twice the font size high, one line less.
        oneLine: button.clientHeight - padding < 2 * parseFloat(style.fontSize),
        fits: button.scrollWidth <= button.clientWidth,
      };
    });`);
}

const sizes = [
  { width: 800, height: 600, toolbarRows: 2 },
  { width: 640, height: 480 },
];

for (const { width, height, toolbarRows } of sizes) {
  test(`at ${width} by ${height} typing at the end of a long document scrolls only the content area, in both modes`, async (t) => {
    const folder = tempFolder(t, { "lang.md": longDocument });
    const editor = await startEditor({ args: [join(folder, "lang.md")] });
    t.after(() => editor.stop());
    const { driver } = editor;
    await waitFor(() => driver.executeScript("return document.querySelectorAll('.tiptap-editor p').length === 200"), {
      timeout: 15000,
      what: "the long document in the editor",
    });
    if (width !== 800 || height !== 600) await resizeWindow(editor, width, height);

    const buttons = await toolbarButtons(driver);
    for (const button of buttons) {
      assert.ok(button.oneLine && button.fits, `the button "${button.text}" is drawn whole: ${JSON.stringify(button)}`);
      assert.ok(button.left >= 0 && button.right <= width, `the button "${button.text}" lies inside the window`);
    }
    if (toolbarRows) {
      const rows = new Set(buttons.map((button) => Math.round(button.top)));
      assert.ok(rows.size <= toolbarRows, `the toolbar's buttons lie in ${rows.size} rows`);
    }

    const richText = driver.findElement(By.css(".tiptap-editor .ProseMirror"));
    const before = await frame(driver);
    await typeAtEnd(driver, richText, "Zeile");
    assert.deepEqual(await frame(driver), before, "nothing but the content area moved in the rich-text view");
    assert.ok(await driver.executeScript("return document.querySelector('.editor-content-area').scrollTop > 0"), "the content area scrolled to the caret");
    await editor.screenshot(`layout-${width}x${height}-rich-text`);

    await driver.findElement(By.css(".toggle-btn")).click();
    const source = driver.findElement(By.css(".markdown-textarea"));
    await waitFor(() => source.isDisplayed(), { what: "the source area to show" });
    const sourceBefore = await frame(driver);
    await typeAtEnd(driver, source, "Quelle");
    assert.deepEqual(await frame(driver), sourceBefore, "nothing but the content area moved in source mode");
    assert.ok(
      await driver.executeScript("return document.querySelector('.markdown-textarea').getBoundingClientRect().bottom <= innerHeight"),
      "the source area ends inside the window",
    );
    await editor.screenshot(`layout-${width}x${height}-source`);
  });
}

test("the active tab is always scrolled into view in the tab bar", async (t) => {
  const names = Array.from({ length: 10 }, (_, i) => `Kapitel ${String(i + 1).padStart(2, "0")}.md`);
  const folder = tempFolder(t, Object.fromEntries(names.map((name) => [name, `# ${name}`])));
  const editor = await startEditor({ env: { LANG: "de_DE.UTF-8", LC_ALL: "de_DE.UTF-8" } });
  t.after(() => editor.stop());
  const { driver } = editor;
  await pickFolder(editor, folder);

  // The active tab's box against the tab bar's visible box.
  const activeInView = () =>
    driver.executeScript(`
      const bar = document.querySelector(".tab-bar").getBoundingClientRect();
      const tab = document.querySelector(".tab-bar .tab.active")?.getBoundingClientRect();
      return Boolean(tab) && tab.left >= bar.left && tab.right <= bar.right && tab.top >= bar.top && tab.bottom <= bar.bottom;`);
  const openFromPanel = async (name) => {
    const row = await driver.executeScript(
      `return [...document.querySelectorAll(".file-item")].find((row) => row.querySelector(".name").textContent === arguments[0]);`,
      name,
    );
    assert.ok(row, `a row named ${name}`);
    await row.click();
    await waitFor(() => driver.executeScript("return document.querySelector('.tab.active .tab-name')?.firstChild.textContent.trim() === arguments[0]", name), {
      what: `the tab ${name} to be active`,
    });
    await waitFor(activeInView, { timeout: 5000, what: `the tab ${name} to lie inside the tab bar` });
  };

  for (const name of names) await openFromPanel(name);
  assert.ok(
    await driver.executeScript("const bar = document.querySelector('.tab-bar'); return bar.scrollWidth > bar.clientWidth && bar.scrollLeft > 0"),
    "ten tabs do not fit, and the bar scrolled to the last",
  );
  // Opening a file that has a tab already makes that tab active: the first, out of view by now.
  await openFromPanel(names[0]);
  await editor.screenshot("layout-ten-tabs");
});
