// A long document in the real window: only the blocks near the window and the caret are
// rendered, the text in sight holds still while the rest turns from placeholders into text,
// and the caret's own moves and the keys that jump to the ends type where the user sees.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { Key } from "selenium-webdriver";
import { ensureDisplay, startEditor, waitFor } from "./harness.mjs";

ensureDisplay();

// Blocks of different heights: paragraphs of one to six lines, headings, lists, code, and
// paragraphs with inline HTML, which turn into source blocks of another height as they come near.
function longDocument(count) {
  const blocks = [];
  for (let i = 0; i < count; i++) {
    if (i % 10 === 0) blocks.push(`## Section ${i}`);
    else if (i % 13 === 0) blocks.push(`Note ${i}: H<sub>2</sub>O ${"in the long notes ".repeat(12)}end.`);
    else if (i % 37 === 0) blocks.push(`- item ${i} a\n- item ${i} b\n- item ${i} c`);
    else if (i % 91 === 0) blocks.push("```\n" + `code ${i}\n`.repeat(4) + "```");
    else blocks.push(`Paragraph ${i}: ${"words of the notes ".repeat((i * 7) % 40)}end.`);
  }
  return `${blocks.join("\n\n")}\n`;
}

const COUNT = 3000;
const TEXT = longDocument(COUNT);

async function openLong(t) {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-long-"));
  t.after(() => rmSync(folder, { recursive: true, force: true }));
  const file = join(folder, "long.md");
  writeFileSync(file, TEXT);
  const editor = await startEditor({ args: [file] });
  t.after(() => editor.stop());
  const { driver } = editor;
  await waitFor(
    () => driver.executeScript("return document.querySelector('.tiptap-editor .ProseMirror')?.editor?.state.doc.childCount"),
    { timeout: 30000, what: "the editor to show the long document" },
  );
  await frames(driver);
  return { driver, file };
}

function frames(driver, count = 3) {
  return driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    let frames = ${count};
    const next = () => (--frames > 0 ? requestAnimationFrame(next) : setTimeout(done));
    requestAnimationFrame(next);`);
}

// What the window shows: the top-level block at the middle of the editor's area, where it is,
// whether it is rendered text, and how many blocks are rendered at all.
const inSight = (driver) =>
  driver.executeScript(`
    const area = document.querySelector(".editor-content-area");
    const root = document.querySelector(".tiptap-editor .ProseMirror");
    const box = area.getBoundingClientRect();
    // The middle may fall between two blocks' margins; the first point below it on a block.
    let block = null;
    for (let y = box.top + box.height / 2; !block && y < box.bottom; y += 8) {
      block = document.elementFromPoint(box.left + box.width / 2, y);
      while (block && block.parentElement !== root) block = block.parentElement;
    }
    const children = [...root.children];
    return {
      index: children.indexOf(block),
      top: block?.getBoundingClientRect().top,
      placeholder: !!block?.classList.contains("block-placeholder"),
      rendered: children.filter((c) => !c.classList.contains("block-placeholder")).length,
      scrollTop: area.scrollTop,
      scrollHeight: area.scrollHeight,
    };`);

const topOfBlock = (driver, index) =>
  driver.executeScript(
    "return document.querySelector('.tiptap-editor .ProseMirror').children[arguments[0]].getBoundingClientRect().top",
    index,
  );

const scrollBy = (driver, by) =>
  driver.executeScript("document.querySelector('.editor-content-area').scrollTop += arguments[0]", by);

test("scrolling through a long document shows rendered text that holds still", async (t) => {
  const { driver } = await openLong(t);
  const start = await inSight(driver);
  assert.ok(start.index >= 0 && !start.placeholder, "rendered text in sight at open");
  assert.ok(start.rendered < COUNT / 10, `${start.rendered} of ${COUNT} blocks rendered at open`);

  // Half a screen at a time, up into blocks never rendered before and down again: the block
  // in sight moves by exactly the scrolled distance, however tall the blocks turning from
  // placeholders into text turn out to be.
  await scrollBy(driver, start.scrollHeight / 2);
  await frames(driver);
  for (const [step, by] of [...Array(10).fill(-300), ...Array(10).fill(300)].entries()) {
    const before = await inSight(driver);
    assert.ok(before.index >= 0 && !before.placeholder, `step ${step}: rendered text in sight`);
    await scrollBy(driver, by);
    await frames(driver);
    const top = await topOfBlock(driver, before.index);
    assert.ok(Math.abs(top - (before.top - by)) <= 1, `step ${step}: block ${before.index} moved by ${before.top - top}, not ${by}`);
  }
  const held = await driver.executeScript(`
    let count = 0;
    document.querySelector(".tiptap-editor .ProseMirror").editor.state.doc.forEach((block) => {
      if (block.type.name === "sourceBlock") count++;
    });
    return count;`);
  assert.ok(held > 0, "blocks with inline HTML were held as source on the way");

  // A jump, as with the scroll bar, lands on rendered text too, and far blocks go back to
  // placeholders.
  for (const share of [0.8, 0.1, 0.5]) {
    const { scrollHeight } = await inSight(driver);
    await driver.executeScript("document.querySelector('.editor-content-area').scrollTop = arguments[0]", scrollHeight * share);
    await frames(driver);
    const there = await inSight(driver);
    assert.ok(there.index >= 0 && !there.placeholder, `rendered text in sight at ${share}`);
    assert.ok(there.rendered < COUNT / 5, `${there.rendered} blocks rendered at ${share}`);
  }
});

// The text of the top-level block the caret is in, and whether the web view's caret is there.
const caretBlock = (driver) =>
  driver.executeScript(`
    const root = document.querySelector(".tiptap-editor .ProseMirror");
    const { state } = root.editor;
    const index = state.selection.$head.index(0);
    let node = getSelection().focusNode;
    while (node && node.parentElement !== root) node = node.parentElement;
    return {
      index,
      text: state.doc.child(index).textContent,
      domIndex: [...root.children].indexOf(node),
      last: state.doc.childCount - 1,
    };`);

test("Ctrl+End, Ctrl+Home and Page Down type where the caret shows, and the file keeps every other byte", async (t) => {
  const { driver, file } = await openLong(t);
  await driver.executeScript("document.querySelector('.tiptap-editor .ProseMirror').focus()");

  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
  let caret = await caretBlock(driver);
  assert.deepEqual([caret.index, caret.domIndex], [caret.last, caret.last]);
  await driver.actions().sendKeys(" Z").perform();

  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).perform();
  caret = await caretBlock(driver);
  assert.deepEqual([caret.index, caret.domIndex], [0, 0]);
  await driver.actions().sendKeys("A ").perform();

  for (let i = 0; i < 6; i++) await driver.actions().sendKeys(Key.PAGE_DOWN).perform();
  await frames(driver);
  caret = await caretBlock(driver);
  assert.ok(caret.index > 10, `Page Down went to block ${caret.index}`);
  assert.equal(caret.domIndex, caret.index, "the web view's caret is in the editor's block");
  const paged = caret.text;
  await driver.actions().sendKeys("P").perform();
  const typed = (await caretBlock(driver)).text;
  assert.equal(typed.length, paged.length + 1);

  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  // Blocks are one blank line apart; each edited one is the read one with the typed text.
  const read = TEXT.slice(0, -1).split("\n\n");
  const expected = [...read];
  expected[0] = "## A Section 0";
  expected[COUNT - 1] += " Z";
  const written = () => readFileSync(file, "utf8").slice(0, -1).split("\n\n");
  await waitFor(() => written()[0] === expected[0], { timeout: 10000, what: "the file to be written" });
  const blocks = written();
  assert.equal(blocks.length, COUNT);
  const withoutOneP = (block) => [...block].some((c, k) => c === "P" && block.slice(0, k) + block.slice(k + 1) === read[caret.index]);
  assert.ok(withoutOneP(blocks[caret.index]), `block ${caret.index} is the read one with "P" typed: ${blocks[caret.index]}`);
  blocks[caret.index] = read[caret.index];
  expected[caret.index] = read[caret.index];
  assert.deepEqual(blocks, expected);
});

test("select all and typing replaces the whole long document, and undo brings it back", async (t) => {
  const { driver, file } = await openLong(t);
  await driver.executeScript("document.querySelector('.tiptap-editor .ProseMirror').focus()");
  await driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
  await driver.actions().sendKeys("x").perform();
  const state = () =>
    driver.executeScript(`
      const root = document.querySelector(".tiptap-editor .ProseMirror");
      return { count: root.editor.state.doc.childCount, text: root.textContent.slice(0, 40), placeholders: root.querySelectorAll(".block-placeholder").length };`);
  assert.deepEqual(await state(), { count: 1, text: "x", placeholders: 0 });
  await driver.actions().keyDown(Key.CONTROL).sendKeys("z").keyUp(Key.CONTROL).perform();
  await frames(driver);
  const back = await state();
  assert.equal(back.count, COUNT);
  assert.ok(back.placeholders > COUNT / 2, `${back.placeholders} placeholders after undo`);
  // Saved, the undone document is the file's own bytes again.
  writeFileSync(file, "");
  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  await waitFor(() => readFileSync(file, "utf8") === TEXT, { timeout: 10000, what: "the file to be written as read" });
});

test("back from source mode, the rich-text view shows rendered text in sight", async (t) => {
  const { driver } = await openLong(t);
  const area = await driver.findElement({ css: ".editor-content-area" });
  await driver.executeScript("arguments[0].scrollTop = arguments[0].scrollHeight * 0.6", area);
  await frames(driver);
  // The caret far down, so that the blocks around it are not the ones in sight afterwards.
  await driver.actions().move({ origin: area }).click().perform();
  const toggle = await driver.findElement({ css: ".toggle-btn" });
  await toggle.click();
  await frames(driver);
  await toggle.click();
  await frames(driver);
  const there = await inSight(driver);
  assert.ok(there.index >= 0 && !there.placeholder, `rendered text in sight: ${JSON.stringify(there)}`);
});
