// The app page is never replaced: links, scripts and file drops that would navigate the real
// window are refused, so the tabs and their edits stay. Drops are dragged for real, from another
// program's window, with the X pointer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { buildDir, startEditor, waitFor } from "./harness.mjs";
import { xdotoolSync as xdotool } from "./native_dialogs.mjs";

const appPage = "app://localhost/";
const source = [
  "# Links",
  "",
  // Links written as HTML with a target are held as a source block, so the editor shows none of
  // them; those targets are clicked in the page, outside the editor.
  '<a href="http://example.org/" target="_self">fern</a> <a href="/x" target="_self">pfad</a>',
  "",
  // The editor's own links (target "_blank") to app paths: the opener leaves them alone and the
  // editor's handler tries a new window.
  "[pfad](/x) [anker](/y)",
  "",
  "Quelle Ziel",
  "",
].join("\n");

let editor;
let driver;
let folder;
let file;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), "kolvane-navigation-"));
  file = join(folder, "links.md");
  writeFileSync(file, source);
  editor = await startEditor({ args: [file] });
  driver = editor.driver;
  await waitFor(
    () =>
      driver.executeScript(`
        const editor = document.querySelector(".tiptap-editor");
        return editor?.querySelectorAll("a").length === 2 &&
          [...editor.querySelectorAll("pre.source-block")].some((b) => b.textContent.includes('target="_self"'));`),
    { timeout: 15000, what: "the document's links in the editor and its HTML links held as source" },
  );
});

after(async () => {
  await editor?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The page as it is now: a marker that a new document would not have, the location, the tabs.
async function pageState() {
  return driver.executeScript(`
    return {
      marker: window.__e2eMarker ?? null,
      href: location.href,
      tabs: [...document.querySelectorAll(".tab .tab-name")].map((t) => t.textContent.trim()),
      text: document.querySelector(".tiptap-editor .ProseMirror")?.textContent ?? null,
    };`);
}

// A refusal shows only as nothing happening: the page must stay as it was for a while.
async function staysAsItWas(expected, ms = 2000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    assert.deepEqual(await pageState(), expected);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function markPage() {
  const marker = String(Math.random());
  await driver.executeScript("window.__e2eMarker = arguments[0]", marker);
  return pageState();
}

const links = ["http://example.org/", "/x", "file:///etc/hostname"];

test("links leave the page as it is: the editor's own, and target _self to a remote page, an app path and a file", async (t) => {
  for (const href of ["/x", "/y"]) {
    await t.test(`in the document: ${href}`, async () => {
      const before = await markPage();
      assert.equal(before.href, appPage);
      // The editor's link handler follows the target with window.open.
      await driver.findElement(By.css(`.tiptap-editor a[href="${href}"]`)).click();
      await staysAsItWas(before);
    });
  }
  for (const href of links) {
    await t.test(`in the page: ${href}`, async () => {
      await driver.executeScript(
        `const a = document.createElement("a");
         a.id = "e2e-link"; a.href = arguments[0]; a.target = "_self"; a.textContent = "Verweis";
         a.style.cssText = "position:fixed;left:300px;top:300px;z-index:99999;background:#fff";
         document.body.append(a);`,
        href,
      );
      const before = await markPage();
      await driver.findElement(By.id("e2e-link")).click();
      await staysAsItWas(before);
      await driver.executeScript("document.getElementById('e2e-link').remove()");
    });
  }
});

test("a script can neither open a window nor move the page elsewhere", async (t) => {
  const scripts = [
    'window.open("http://example.org/")',
    'window.open("http://example.org/", "_self")',
    'location = "file:///"',
    'location.assign("app://localhost/x")',
    'location = "about:blank"',
    'const f = document.createElement("form"); f.method = "post"; f.action = "http://example.org/"; document.body.append(f); f.submit(); f.remove()',
  ];
  for (const script of scripts) {
    await t.test(script, async () => {
      const before = await markPage();
      await driver.executeScript(script);
      await staysAsItWas(before);
    });
  }
});

test("a reload is refused while a tab is changed and allowed once none is", async () => {
  // A chord's modifiers stay down until its sendKeys ends: the text goes in a call of its own.
  const richText = await driver.findElement(By.css(".tiptap-editor .ProseMirror"));
  await richText.sendKeys(Key.chord(Key.CONTROL, Key.END));
  await richText.sendKeys("!");
  await waitFor(async () => (await pageState()).tabs[0] === "links.md •", {
    what: "the tab to be marked changed",
  }).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await pageState())}`);
  });
  const before = await markPage();
  await driver.executeScript("location.reload()");
  await staysAsItWas(before, 3000);

  await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  await waitFor(async () => (await pageState()).tabs[0] === "links.md", { what: "the save" });
  await driver.executeScript("location.reload()");
  await waitFor(async () => (await pageState()).marker === null, { timeout: 15000, what: "the page to reload" });
  await waitFor(async () => (await pageState()).tabs[0] === "links.md", { timeout: 15000, what: "the start file again" });
  assert.equal((await pageState()).href, appPage);
});

// The editor window's place on the screen; the page's CSS pixels are screen pixels.
function windowOrigin() {
  const [id] = xdotool("search", "--onlyvisible", "--pid", String(editor.appPid()), "--name", "^kolvane$").split("\n");
  const geometry = xdotool("getwindowgeometry", "--shell", id);
  const value = (key) => Number(geometry.match(new RegExp(`^${key}=(\\d+)`, "m"))[1]);
  return { x: value("X"), y: value("Y") };
}

async function centreOf(selector) {
  const rect = await driver.executeScript(
    "const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 40) };",
    selector,
  );
  const origin = windowOrigin();
  return { x: Math.round(origin.x + rect.x), y: Math.round(origin.y + rect.y) };
}

// Presses the first mouse button at `from`, moves in small steps to `to` and lets go there.
// XDND needs motion events spaced in time to find the target, so the steps are paced.
function drag(from, to) {
  const steps = ["mousemove", String(from.x), String(from.y), "mousedown", "1"];
  for (let i = 1; i <= 12; i++) {
    const x = Math.round(from.x + ((to.x - from.x) * i) / 12);
    const y = Math.round(from.y + ((to.y - from.y) * i) / 12);
    steps.push("sleep", "0.05", "mousemove", String(x), String(y));
  }
  steps.push("sleep", "0.3", "mousemove", String(to.x + 2), String(to.y + 2), "sleep", "0.3", "mouseup", "1");
  xdotool(...steps);
}

const readable = async (path) => (await editor.invoke("plugin:fs|read_text_file", { path })).ok;

test("a file dragged from another program is admitted and never reaches the page", async (t) => {
  const targets = [
    { name: "onto the side panel", selector: ".file-explorer" },
    { name: "onto the rich-text area", selector: ".tiptap-editor .ProseMirror" },
  ];
  for (const target of targets) {
    await t.test(target.name, async () => {
      const dropped = join(folder, `abgelegt-${targets.indexOf(target)}.md`);
      writeFileSync(dropped, "# Abgelegt\n");
      assert.equal(await readable(dropped), false, "not admitted before the drop");
      const source = spawn(join(buildDir, "tests/seams/drag_source"), ["900", "100", dropped], { stdio: "ignore" });
      try {
        const [id] = await waitFor(() => {
          const found = spawnSync("xdotool", ["search", "--onlyvisible", "--name", "^kolvane drag source$"], { encoding: "utf8" });
          const ids = found.stdout.trim().split("\n").filter(Boolean);
          return ids.length ? ids : null;
        }, { timeout: 15000, what: "the drag source window" });
        const geometry = xdotool("getwindowgeometry", "--shell", id);
        const sx = Number(geometry.match(/^X=(\d+)/m)[1]) + 80;
        const sy = Number(geometry.match(/^Y=(\d+)/m)[1]) + 80;
        const before = await markPage();
        drag({ x: sx, y: sy }, await centreOf(target.selector));
        await waitFor(() => readable(dropped), { timeout: 15000, what: "the dropped file to be admitted" });
        await staysAsItWas(before);
        assert.equal(readFileSync(file, "utf8").includes("abgelegt"), false);
      } finally {
        source.kill("SIGKILL");
      }
    });
  }
});

test("text dragged inside the editor still moves", async () => {
  // The word selected through the editor, so that its own selection is the one dragged.
  const word = await driver.executeScript(`
    const editor = document.querySelector(".tiptap-editor .ProseMirror").editor;
    let from = null, end = null;
    editor.state.doc.descendants((node, pos) => {
      if (node.isText && node.text.startsWith("Quelle")) {
        from = pos;
        end = pos + node.text.length;
      }
    });
    editor.chain().focus().setTextSelection({ from, to: from + "Quelle".length }).run();
    const a = editor.view.coordsAtPos(from + 2);
    const b = editor.view.coordsAtPos(end);
    return { from: { x: a.left, y: (a.top + a.bottom) / 2 }, to: { x: b.right + 2, y: (b.top + b.bottom) / 2 } };`);
  const origin = windowOrigin();
  const at = (p) => ({ x: Math.round(origin.x + p.x), y: Math.round(origin.y + p.y) });
  drag(at(word.from), at(word.to));
  await waitFor(
    () => driver.executeScript("return [...document.querySelectorAll('.tiptap-editor p')].some((p) => /Ziel!?\\s*Quelle$/.test(p.textContent))"),
    { timeout: 10000, what: "the word to have moved to the paragraph's end" },
  ).catch(async (e) => {
    throw new Error(`${e.message}: ${JSON.stringify(await pageState())} ${JSON.stringify(word)}`);
  });
  assert.equal((await pageState()).href, appPage);
});
