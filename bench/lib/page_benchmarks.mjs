// The benchmarks that run in the editor's real window: the page's bridge calls against the
// bench scheme in the same web view, opening a document, and typing into one.
import { join } from "node:path";
import { documents } from "./environment.mjs";
import { treeCpu, untilIdle } from "./cpu.mjs";
import { inPage, waitFor } from "./session.mjs";
import { interleaved, median, result, rotated } from "./stats.mjs";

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

// --- in-page helpers ---------------------------------------------------------------------

// Installed once per session as window.__bench: finding tabs and editors, placing the caret,
// and the baselines, which are shown over the app in the same web view while the app is taken
// out of rendering (display: none), so that they pay for nothing of it but its idle heap.
function installHelpers() {
  // A timer, not a message channel: the channels' ports stay alive in the web and network
  // process and would grow them over a run.
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => nextTask().then(resolve)));
  const activeView = (name) => {
    const active = document.querySelector(".tab.active .tab-name")?.textContent.trim();
    const view = document.querySelector(".editor-area .ProseMirror[contenteditable=true]");
    return active?.startsWith(name) && view?.editor && view.editor.state.doc.childCount > 10 ? view.editor.view : null;
  };
  // Resolves once `ready()` holds, checked after every change of the DOM.
  const whenReady = (ready) =>
    new Promise((resolve) => {
      if (ready()) return resolve();
      const observer = new MutationObserver(() => ready() && (observer.disconnect(), resolve()));
      observer.observe(document.body, { childList: true, subtree: true, attributes: true });
    });
  // The top-level block and position of a plain paragraph after the document's middle, one
  // that starts with unmarked text, so that the bare element's caret goes into the same text.
  const middleParagraph = (doc) => {
    const middle = doc.content.size / 2;
    let found = null;
    doc.forEach((node, offset, index) => {
      if (found || offset < middle || node.type.name !== "paragraph") return;
      const text = node.firstChild;
      if (text?.isText && !text.marks.length && text.nodeSize >= 4)
        found = { index, pos: offset + 1 + (text.nodeSize >> 1) };
    });
    if (!found) throw new Error("no plain paragraph after the middle");
    return found;
  };
  const app = () => document.querySelector("#app");
  const overlay = () => {
    const box = document.createElement("div");
    box.id = "bench-overlay";
    box.style.cssText = "position:fixed;inset:0;overflow:auto;padding:40px 20%;background:#fff;z-index:9999";
    document.body.append(box);
    app().style.display = "none";
    return box;
  };
  window.__bench = {
    nextTask,
    painted,
    whenReady,
    // Makes the document's tab active and waits for its editor; the caret goes into a paragraph
    // after the middle and the view takes the focus.
    async activate(name) {
      const tab = [...document.querySelectorAll(".tab")].find((t) =>
        t.querySelector(".tab-name")?.textContent.trim().startsWith(name),
      );
      if (!tab) throw new Error(`no tab ${name}`);
      tab.click();
      await whenReady(() => activeView(name));
      const view = activeView(name);
      view.dom.editor.commands.setTextSelection(middleParagraph(view.state.doc).pos);
      view.focus();
      return view;
    },
    // A bare contenteditable element holding the editor's rendering of the document, the caret
    // in the same place.
    async contentEditable(name) {
      const view = await this.activate(name);
      const { index } = middleParagraph(view.state.doc);
      const box = overlay();
      const element = document.createElement("div");
      element.contentEditable = "true";
      // The whole document's rendering: the editor's own DOM holds far blocks as placeholders.
      element.innerHTML = view.dom.editor.getHTML();
      element.style.outline = "none";
      box.append(element);
      const text = element.children[index].firstChild;
      getSelection().collapse(text, text.length >> 1);
      if (text.nodeType !== Node.TEXT_NODE) throw new Error("the paragraph does not start with text");
      element.focus();
      this.current = { element, count: () => element.textContent.length };
      return element.textContent.length;
    },
    // A bare ProseMirror view of the same document, built from the editor's own classes: no
    // plugins, no Vue, no Markdown, none of the editor's rules of the style sheet.
    async proseMirror(name) {
      const view = await this.activate(name);
      const box = overlay();
      const bare = new view.constructor(box, {
        state: view.state.constructor.create({ doc: view.state.doc, selection: view.state.selection }),
      });
      bare.focus();
      this.current = { view: bare, count: () => bare.state.doc.content.size };
      return bare.state.doc.content.size;
    },
    // The editor itself.
    async editor(name) {
      const view = await this.activate(name);
      this.current = { view, count: () => view.state.doc.content.size };
      return view.state.doc.content.size;
    },
    // Times the ProseMirror view's synchronous handling of each transaction (TipTap's update,
    // the emitted Markdown and App's store included for the editor), and its DOM update apart.
    timeDispatches() {
      const view = this.current.view;
      const spent = (this.spent = { dispatch: 0, viewUpdate: 0, count: 0 });
      if (!view) return;
      const { dispatch, updateState } = Object.getPrototypeOf(view);
      view.dispatch = function (tr) {
        const t = performance.now();
        dispatch.call(this, tr);
        spent.dispatch += performance.now() - t;
        if (tr.docChanged) spent.count++;
      };
      view.updateState = function (state) {
        const t = performance.now();
        updateState.call(this, state);
        spent.viewUpdate += performance.now() - t;
      };
    },
    // Ends a baseline or a typing round: the figures, and the app back as it was.
    async finish() {
      const { view, element, count } = this.current ?? {};
      const result = { size: count?.(), ...this.spent };
      if (view) {
        delete view.dispatch;
        delete view.updateState;
      }
      if (view && view !== activeView("")) view.destroy?.();
      element?.remove();
      document.querySelector("#bench-overlay")?.remove();
      app().style.display = "";
      this.current = null;
      this.spent = null;
      await painted();
      return result;
    },
    // The plain-paragraph baseline of opening: the file read through the bridge as the page
    // reads it, one paragraph per line, then painted once.
    async plainParagraphs(path) {
      const reply = await window.__KOLVANE__.invoke("plugin:fs|read_text_file", { path });
      const text = new TextDecoder().decode(new Uint8Array(reply));
      const box = overlay();
      const fragment = document.createDocumentFragment();
      for (const line of text.split("\n")) {
        const p = document.createElement("p");
        p.textContent = line;
        fragment.append(p);
      }
      box.append(fragment);
      await painted();
      return box.childElementCount;
    },
  };
  return Promise.resolve(true);
}

export function installPageHelpers(driver) {
  return inPage(driver, installHelpers);
}

// --- open --------------------------------------------------------------------------------

// Starts the work in the page and returns at once; the page notes in window.__benchOpen the
// moment the work was shown (ms after it started), or what failed.
function startInPage(what, ...args) {
  window.__benchOpen = null;
  const t0 = performance.now();
  const record = (value) => (window.__benchOpen = value);
  const work =
    what === "click"
      ? (async (name) => {
          const entry = [...document.querySelectorAll(".file-item")].find(
            (e) => e.querySelector(".name")?.textContent === name,
          );
          if (!entry) throw new Error(`no side panel entry ${name}`);
          entry.click();
          await window.__bench.whenReady(() => {
            const active = document.querySelector(".tab.active .tab-name")?.textContent.trim();
            const view = document.querySelector(".editor-area .ProseMirror[contenteditable=true]");
            return active?.startsWith(name) && view?.editor && view.editor.state.doc.childCount > 10;
          });
          await window.__bench.painted();
        })(...args)
      : window.__bench.plainParagraphs(...args);
  work.then(
    () => record({ shown: performance.now() - t0 }),
    (e) => record({ failed: String(e?.stack ?? e) }),
  );
  return Promise.resolve(true);
}

async function closeAllTabs() {
  while (document.querySelector(".tab")) {
    document.querySelector(".tab .close-btn").click();
    await window.__bench.nextTask();
  }
  await window.__bench.painted();
  return true;
}

// From the start of the work until the editor's process tree is idle, on this process's clock;
// and until the page had shown the document.
async function openUntilIdle(driver, editor, what, ...args) {
  await untilIdle(editor);
  const t0 = performance.now();
  await inPage(driver, startInPage, what, ...args);
  const { since } = await untilIdle(editor, { timeout: 600000 });
  const shown = check(await driver.executeScript("return window.__benchOpen"), what);
  if (!shown) throw new Error(`${what}: idle before the document was shown`);
  return { idle: since - t0, shown: shown.shown };
}

export async function openDocument({ driver, editor, folder, rounds = 3 }) {
  const { name } = documents.open;
  const path = join(folder, name);
  const shown = { ours: [], baseline: [] };
  const samples = await interleaved(
    rounds,
    async () => {
      const ms = await openUntilIdle(driver, editor, "click", name);
      await inPage(driver, closeAllTabs);
      shown.ours.push(ms.shown);
      return ms.idle;
    },
    async () => {
      const ms = await openUntilIdle(driver, editor, "plain", path);
      await inPage(driver, async () => window.__bench.finish());
      shown.baseline.push(ms.shown);
      return ms.idle;
    },
  );
  return result("open", samples, {
    unit: "ms",
    target: 3,
    note:
      `until the CPU is idle; shown and editable after ours ${median(shown.ours).toFixed(0)} ms, ` +
      `plain paragraphs painted after ${median(shown.baseline).toFixed(0)} ms`,
  });
}

// --- typing ------------------------------------------------------------------------------

const TYPED = 30;
const PACE_MS = 100;

// Real keystrokes through WebKit's automation (GDK key events into the web view), one every
// PACE_MS, once the process tree is idle; the figure is the CPU time of the editor's whole
// process tree per character, so layout, painting and compositing count as well as scripts.
async function typeInto(driver, editor, side, name, typed = TYPED) {
  const size = check(await inPage(driver, async (s, n) => window.__bench[s](n), side, name), `${side} ${name}`);
  await inPage(driver, async () => (window.__bench.timeDispatches(), true));
  await untilIdle(editor);
  let actions = driver.actions({ async: true });
  for (let i = 0; i < typed; i++) actions = actions.keyDown("x").keyUp("x").pause(PACE_MS);
  const cpu0 = treeCpu(editor);
  await actions.perform();
  await inPage(driver, async () => (await window.__bench.painted(), true));
  const cpu = treeCpu(editor) - cpu0;
  const done = check(await inPage(driver, async () => window.__bench.finish()), `finishing ${side}`);
  if (done.size !== size + typed) throw new Error(`${side} ${name}: ${done.size - size} of ${typed} characters landed`);
  process.stderr.write(`  typing: ${side} ${name} ${(cpu / typed).toFixed(1)} ms/char\n`);
  return { cpu: cpu / typed, dispatch: done.count ? done.dispatch / done.count : 0, viewUpdate: done.count ? done.viewUpdate / done.count : 0 };
}

export async function typing({ driver, editor }) {
  const large = documents.typingLarge.name;
  const small = documents.typingSmall.name;
  for (const name of [large, small]) {
    await inPage(driver, startInPage, "click", name);
    await waitFor(async () => check(await driver.executeScript("return window.__benchOpen"), `opening ${name}`), {
      timeout: 120000,
      what: `${name} to open`,
    });
  }
  // The bare contenteditable on 2 MB is no target's baseline: it shows how much of the growth
  // with the document the web view itself has, with one editing host of that size.
  const sides = [
    ["ours, 20 KB", "editor", small],
    ["bare contenteditable, 20 KB", "contentEditable", small],
    ["ours, 2 MB", "editor", large],
    ["bare ProseMirror, 2 MB", "proseMirror", large],
    ["bare contenteditable, 2 MB", "contentEditable", large],
  ];
  // A few untimed characters in each warm the page's code.
  for (const [, side, name] of sides) await typeInto(driver, editor, side, name, 5);
  const figures = await rotated(3, sides, ([, side, name]) => typeInto(driver, editor, side, name));
  const cpu = (label) => figures[label].map((f) => f.cpu);
  const split = (label) => {
    const dispatch = median(figures[label].map((f) => f.dispatch));
    const viewUpdate = median(figures[label].map((f) => f.viewUpdate));
    return `${median(cpu(label)).toFixed(1)} ms, of it ${dispatch.toFixed(1)} ms in the dispatch (the view's update ${viewUpdate.toFixed(1)} ms)`;
  };
  return [
    result("typing 2 MB / 20 KB", { ours: cpu("ours, 2 MB"), baseline: cpu("ours, 20 KB") }, {
      unit: "ms/char",
      target: 1.5,
      note:
        `CPU per character, ours on 2 MB ${split("ours, 2 MB")}, on 20 KB ${split("ours, 20 KB")}; ` +
        `bare contenteditable on 2 MB ${median(cpu("bare contenteditable, 2 MB")).toFixed(1)} ms, ` +
        `${(median(cpu("bare contenteditable, 2 MB")) / median(cpu("bare contenteditable, 20 KB"))).toFixed(2)}× its 20 KB figure`,
    }),
    result("typing vs contenteditable", { ours: cpu("ours, 20 KB"), baseline: cpu("bare contenteditable, 20 KB") }, {
      unit: "ms/char",
      target: 2,
      note: "20 KB document",
    }),
    result("typing vs ProseMirror", { ours: cpu("ours, 2 MB"), baseline: cpu("bare ProseMirror, 2 MB") }, {
      unit: "ms/char",
      target: 2,
      note: `2 MB document; bare ProseMirror ${split("bare ProseMirror, 2 MB")}`,
    }),
  ];
}
