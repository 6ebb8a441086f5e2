// A document survives the real window: one word edited in the rich-text view and saved with
// Ctrl+S changes only that word on disk; a file that is not UTF-8 is refused and left alone.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { ensureDisplay, startEditor, waitFor } from "./harness.mjs";

ensureDisplay();

// Front matter, two images (one with a title), an aligned table, a star list and a
// reference link: none of it in the editor's own Markdown form.
const README = `---
title: "kolvane"
tags: [editor, markdown]
---

kolvane
=======

![Logo](docs/logo.png "The logo") and ![Screenshot](docs/window.png)

The quick editor keeps your files as they are.

| Option | Default | Meaning |
|--------|:-------:|--------:|
| \`--iter\` | 10 | rounds per run |

* one
* two

See the [notes][n].

[n]: docs/NOTES.md "Notes"
`;

function tempFile(t, name, bytes) {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-fidelity-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const file = join(folder, name);
  writeFileSync(file, bytes);
  return file;
}

async function editorWith(t, file) {
  const editor = await startEditor({ args: [file] });
  t.after(() => editor.stop());
  return editor;
}

test("one word edited and saved with Ctrl+S keeps every other byte on disk", async (t) => {
  const file = tempFile(t, "README.md", README);
  const { driver } = await editorWith(t, file);
  await waitFor(
    () => driver.executeScript("return !!document.querySelector('.tiptap-editor .ProseMirror img[src=\"docs/window.png\"]')"),
    { timeout: 15000, what: "the editor to show the document with its images" },
  );
  // The caret right after "quick", then typed as the user would.
  await driver.executeScript(`
    const view = document.querySelector(".tiptap-editor .ProseMirror");
    const walker = document.createTreeWalker(view, NodeFilter.SHOW_TEXT);
    let node;
    while ((node = walker.nextNode()) && !node.data.includes("The quick")) {}
    view.focus();
    getSelection().collapse(node, node.data.indexOf("quick") + "quick".length);`);
  await driver.actions().sendKeys("er").perform();
  await waitFor(() => driver.executeScript("return document.querySelector('.tab.active .tab-name')?.textContent.includes('•')"), {
    what: "the tab to show as changed",
  });
  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  const expected = README.replace("The quick editor", "The quicker editor");
  await waitFor(() => readFileSync(file, "utf8") !== README, { timeout: 10000, what: "the file to be written" });
  assert.equal(readFileSync(file, "utf8"), expected);
  await waitFor(() => driver.executeScript("return !document.querySelector('.tab.active .tab-name')?.textContent.includes('•')"), {
    what: "the tab to show as saved",
  });
});

test("a Latin-1 file is refused with a message naming it and stays untouched on disk", async (t) => {
  const bytes = Buffer.from("# Grüße\n\naus München\n", "latin1");
  const file = tempFile(t, "alt.md", bytes);
  const { driver } = await editorWith(t, file);
  await waitFor(
    () => driver.executeScript("return document.querySelector('.toast')?.textContent === arguments[0]", "„alt.md“ ist keine UTF-8-Datei und wurde nicht geöffnet"),
    { timeout: 15000, interval: 20, what: "the toast that refuses the file" },
  );
  assert.equal(await driver.executeScript("return document.querySelectorAll('.tab-bar .tab').length"), 0);
  assert.ok(await driver.executeScript("return !!document.querySelector('.empty-workspace')"));
  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  assert.ok(readFileSync(file).equals(bytes), "the file keeps its bytes");
});

// Inline HTML the editor has no mark for, far below the window: left alone at open, held as
// its source once the caret goes there, and an edit of it written as typed.
test("a block the editor cannot keep, far down, is held as source when reached and saved as typed", async (t) => {
  const paragraphs = Array.from({ length: 400 }, (_, i) => `Paragraph ${i} of the long notes.`);
  const text = `${paragraphs.join("\n\n")}\n\nH<sub>2</sub>O\n`;
  const file = tempFile(t, "long.md", text);
  const { driver } = await editorWith(t, file);
  // The type and text of the block holding "H", and whether the caret is at its end.
  const farBlock = () =>
    driver.executeScript(`
      const editor = document.querySelector(".tiptap-editor .ProseMirror")?.editor;
      let found = null;
      editor?.state.doc.forEach((node, offset) => {
        if (node.textContent.startsWith("H")) found = { node, end: offset + node.nodeSize - 1 };
      });
      if (!found) return null;
      const atEnd = editor.state.selection.empty && editor.state.selection.from === found.end;
      return found.node.type.name + ":" + found.node.textContent + (atEnd ? ":caret" : "");`);
  await waitFor(async () => (await farBlock()) === "paragraph:H2O", {
    timeout: 15000,
    what: "the editor to show the long document",
  });
  // Several frames later the far block is still the editor's paragraph: nothing checked it.
  await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    let frames = 5;
    const next = () => (--frames > 0 ? requestAnimationFrame(next) : done());
    requestAnimationFrame(next);`);
  assert.equal(await farBlock(), "paragraph:H2O");

  await driver.executeScript("document.querySelector('.tiptap-editor .ProseMirror').focus()");
  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
  // Held as its source, and the caret still where Ctrl+End put it.
  await waitFor(async () => (await farBlock()) === "sourceBlock:H<sub>2</sub>O:caret", {
    what: "the far block to be held as its source, with the caret at its end",
  });
  assert.ok(
    await driver.executeScript("return !document.querySelector('.tab.active .tab-name')?.textContent.includes('•')"),
    "holding a block changes nothing in the text",
  );
  await driver.actions().sendKeys(" (water)").perform();
  await waitFor(() => driver.executeScript("return document.querySelector('.tab.active .tab-name')?.textContent.includes('•')"), {
    what: "the tab to show as changed",
  });
  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  const expected = text.replace("H<sub>2</sub>O\n", "H<sub>2</sub>O (water)\n");
  await waitFor(() => readFileSync(file, "utf8") === expected, { timeout: 10000, what: "the file to be written as typed" });
});
