// The benchmarks that run in the editor's real window: the page's bridge calls against the
// bench scheme in the same web view, opening a document, and typing into one.
import { join } from "node:path";
import { documents } from "./environment.mjs";
import { inPage } from "./session.mjs";
import { interleaved, median, result } from "./stats.mjs";

const CALLS = 1000;

function check(value, what) {
  if (value && value.failed) throw new Error(`${what}: ${value.failed}`);
  return value;
}

// --- bridge round trip -------------------------------------------------------------------

async function greetCalls(count) {
  const t0 = performance.now();
  for (let i = 0; i < count; i++) await window.__KOLVANE__.invoke("greet", { name: "bench" });
  return performance.now() - t0;
}

// The same shape of request as the bridge's: a POST with a small JSON body whose answer is
// read and parsed; the handler reads the body and answers a constant.
async function constantFetches(count) {
  const t0 = performance.now();
  for (let i = 0; i < count; i++) {
    const response = await fetch("bench://localhost/constant", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ name: "bench" }),
    });
    JSON.parse(await response.text());
  }
  return performance.now() - t0;
}

export async function bridgeRoundTrip({ driver, rounds = 7 }) {
  await inPage(driver, greetCalls, 100);
  await inPage(driver, constantFetches, 100);
  const samples = await interleaved(
    rounds,
    async () => check(await inPage(driver, greetCalls, CALLS), "greet") / CALLS,
    async () => check(await inPage(driver, constantFetches, CALLS), "bench fetch") / CALLS,
  );
  return result("bridge round trip", samples, { unit: "ms/call", target: 1.5 });
}

// --- large read --------------------------------------------------------------------------

// What the page's readTextFile does: the raw reply bytes decoded as UTF-8.
async function readTextFileTimed(path) {
  const t0 = performance.now();
  const reply = await window.__KOLVANE__.invoke("plugin:fs|read_text_file", { path });
  const text = new TextDecoder().decode(new Uint8Array(reply));
  return { ms: performance.now() - t0, length: text.length };
}

async function bareResponseTimed(size) {
  const t0 = performance.now();
  const response = await fetch(`bench://localhost/bytes/${size}`);
  const text = new TextDecoder().decode(new Uint8Array(await response.arrayBuffer()));
  return { ms: performance.now() - t0, length: text.length };
}

function timed(reply, expectedLength, what) {
  check(reply, what);
  if (reply.length !== expectedLength) throw new Error(`${what}: read ${reply.length} characters, not ${expectedLength}`);
  return reply.ms;
}

export async function largeRead({ driver, folder, rounds = 9 }) {
  const { name, size } = documents.largeRead;
  const path = join(folder, name);
  const samples = await interleaved(
    rounds,
    async () => timed(await inPage(driver, readTextFileTimed, path), size, "readTextFile"),
    async () => timed(await inPage(driver, bareResponseTimed, size), size, "bench response"),
  );
  return result("large read", samples, { unit: "ms", target: 1.3 });
}

// --- open --------------------------------------------------------------------------------

// A click on the side panel's entry until the tab's editor is editable, holds the document
// and has been painted once.
async function openFromSidePanel(name) {
  const entry = [...document.querySelectorAll(".file-item")].find((e) => e.querySelector(".name")?.textContent === name);
  if (!entry) throw new Error(`no side panel entry ${name}`);
  const ready = () => {
    const active = document.querySelector(".tab.active .tab-name")?.textContent.trim();
    const view = document.querySelector(".editor-area .ProseMirror[contenteditable=true]");
    return active?.startsWith(name) && view?.editor && view.editor.state.doc.childCount > 10;
  };
  const t0 = performance.now();
  entry.click();
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => ready() && (observer.disconnect(), resolve()));
    observer.observe(document.body, { childList: true, subtree: true, attributes: true });
  });
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  return performance.now() - t0;
}

async function closeActiveTab() {
  document.querySelector(".tab.active .close-btn").click();
  while (document.querySelector(".tab")) await new Promise((resolve) => setTimeout(resolve, 10));
  return true;
}

export async function openDocument({ driver, folder, rounds = 5 }) {
  const { name } = documents.open;
  const path = join(folder, name);
  const samples = await interleaved(
    rounds,
    async () => {
      const ms = check(await inPage(driver, openFromSidePanel, name), "open");
      check(await inPage(driver, closeActiveTab), "close");
      return ms;
    },
    async () => check(await inPage(driver, readTextFileTimed, path), "readTextFile").ms,
  );
  return result("open", samples, { unit: "ms", note: "no target yet" });
}

// --- typing ------------------------------------------------------------------------------

// Makes the document's tab active and puts the cursor inside a paragraph in its middle.
async function prepareTyping(name) {
  const tab = [...document.querySelectorAll(".tab")].find((t) => t.querySelector(".tab-name")?.textContent.trim().startsWith(name));
  if (!tab) throw new Error(`no tab ${name}`);
  tab.click();
  let view;
  for (const end = Date.now() + 120000; Date.now() < end; await new Promise((r) => setTimeout(r, 20))) {
    const active = document.querySelector(".tab.active .tab-name")?.textContent.trim();
    view = document.querySelector(".editor-area .ProseMirror[contenteditable=true]");
    if (active?.startsWith(name) && view?.editor && view.editor.state.doc.childCount > 10) break;
    view = null;
  }
  if (!view) throw new Error(`the editor of ${name} did not come up`);
  const editor = view.editor;
  const middle = editor.state.doc.content.size / 2;
  let target = null;
  editor.state.doc.descendants((node, pos) => {
    if (target !== null) return false;
    if (node.type.name === "paragraph" && pos >= middle && node.childCount === 1 && node.firstChild.isText)
      target = pos + 1 + Math.floor(node.content.size / 2);
    return node.type.name !== "paragraph";
  });
  if (target === null) throw new Error("no plain paragraph after the middle");
  editor.commands.setTextSelection(target);
  return { blocks: editor.state.doc.childCount };
}

// One typed character the way ProseMirror handles a keystroke (text-input handlers such as
// the input rules first, else an insertText transaction), then the rest of the task and its
// microtasks: TipTap's update, the Markdown emitted through update:modelValue, App's
// comparison and store, KolEditor's watch of its model value. Characters until a second has
// passed (at least `least`), timed as a batch, since performance.now() is rounded to 1 ms.
// With `quiet`, the transactions carry TipTap's "preventUpdate": the editor's own cost alone,
// without the update event, so nothing is emitted and App stores nothing.
async function typeCharacters(least, quiet = false) {
  const view = document.querySelector(".editor-area .ProseMirror[contenteditable=true]").editor.view;
  const nextTask = () =>
    new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => resolve();
      channel.port2.postMessage(0);
    });
  const type = (text) => {
    const { from, to } = view.state.selection;
    const insert = () => {
      const tr = view.state.tr.insertText(text, from, to);
      return quiet ? tr.setMeta("preventUpdate", true) : tr;
    };
    if (!view.someProp("handleTextInput", (f) => f(view, from, to, text, insert))) view.dispatch(insert());
  };
  // ProseMirror's own view update (the DOM, and the layout it reads back) is timed apart.
  let viewUpdate = 0;
  const updateState = view.updateState;
  view.updateState = function (state) {
    const t = performance.now();
    updateState.call(this, state);
    viewUpdate += performance.now() - t;
  };
  const before = view.state.doc.content.size;
  await nextTask();
  const t0 = performance.now();
  let count = 0;
  let dispatch = 0;
  try {
    while (count < least || performance.now() - t0 < 1000) {
      const t = performance.now();
      type("x");
      dispatch += performance.now() - t;
      await nextTask();
      count++;
    }
  } finally {
    delete view.updateState;
  }
  const ms = performance.now() - t0;
  if (view.state.doc.content.size !== before + count) throw new Error("the typed characters did not all land");
  if (!quiet && !document.querySelector(".tab.active .dirty-dot")) throw new Error("the tab did not take the edit");
  return { ms: ms / count, dispatch: dispatch / count, viewUpdate: viewUpdate / count, count };
}

// Where a character's time goes, for the note: the synchronous dispatch (the transaction, the
// view's update, the emitted Markdown and App's store) against what follows it (Vue's flush
// with KolEditor's watch of its model value, and rendering); and the editor alone.
async function typingCost(driver, name, split) {
  check(await inPage(driver, prepareTyping, name), `preparing ${name}`);
  const typed = check(await inPage(driver, typeCharacters, 1), `typing into ${name}`);
  if (split) {
    split.dispatch.push(typed.dispatch);
    const quiet = check(await inPage(driver, typeCharacters, 1, true), `typing quietly into ${name}`);
    split.editor.push(quiet.ms);
    split.editorDispatch.push(quiet.dispatch);
    split.viewUpdate.push(quiet.viewUpdate);
  }
  return typed.ms;
}

export async function typing({ driver, rounds = 7 }) {
  const large = documents.typingLarge.name;
  const small = documents.typingSmall.name;
  // Both documents in tabs, each typed into once untimed: the page's code is warm after that.
  for (const name of [large, small]) {
    check(await inPage(driver, openFromSidePanel, name), `opening ${name}`);
    await typingCost(driver, name);
  }
  const parts = () => ({ dispatch: [], editor: [], editorDispatch: [], viewUpdate: [] });
  const split = { ours: parts(), baseline: parts() };
  const samples = await interleaved(
    rounds,
    () => typingCost(driver, large, split.ours),
    () => typingCost(driver, small, split.baseline),
  );
  const part = (side) => {
    const dispatch = median(split[side].dispatch);
    const after = median(samples[side]) - dispatch;
    const editor = median(split[side].editor);
    const editorDispatch = median(split[side].editorDispatch);
    const viewUpdate = median(split[side].viewUpdate);
    return (
      `dispatch ${dispatch.toFixed(1)} ms + after ${after.toFixed(1)} ms; the editor alone ${editor.toFixed(1)} ms = ` +
      `dispatch ${editorDispatch.toFixed(1)} ms (of it ProseMirror's view update ${viewUpdate.toFixed(1)} ms) + ` +
      `after ${(editor - editorDispatch).toFixed(1)} ms`
    );
  };
  return result("typing", samples, {
    unit: "ms/char",
    target: 3,
    note: `ours: the 2 MB document (${part("ours")}), baseline: the 20 KB one (${part("baseline")})`,
  });
}
