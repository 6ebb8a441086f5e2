// Real documents through the real App and editor: opened from their bytes,
// edited by one character in one block, saved, and compared byte for byte.
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import MarkdownIt from "markdown-it";
import App from "../src/App.vue";
import FileExplorer from "../src/components/FileExplorer.vue";
import KolEditor from "../src/components/KolEditor.vue";
import { installHost, silenceConsoleError } from "./support/host.js";

const FOLDER = join(dirname(fileURLToPath(import.meta.url)), "fixtures", "documents");
const bytesOf = (name) => new Uint8Array(readFileSync(join(FOLDER, name)));

let wrapper;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

// A host whose files are bytes; writes are kept as bytes.
async function mountWith(name) {
  const host = installHost();
  const files = { [`/docs/${name}`]: bytesOf(name) };
  const writes = [];
  host.on("plugin:fs|read_text_file", ({ path }) => files[path].slice().buffer);
  host.on("plugin:fs|write_text_file", (body, { headers }) => {
    writes.push({ path: decodeURIComponent(headers.path), bytes: new Uint8Array(body) });
    return null;
  });
  wrapper = mount(App, { attachTo: document.body });
  await flushPromises();
  wrapper.findComponent(FileExplorer).vm.$emit("fileOpened", `/docs/${name}`, name);
  await flushPromises();
  return writes;
}

const kolEditor = () => wrapper.findComponent(KolEditor);
const tab = () => wrapper.vm.tabs[wrapper.vm.activeTabIndex];
const toast = () => wrapper.find(".toast-container .toast");
const frames = () => new Promise((resolve) => setTimeout(resolve, 30));

async function pressCtrlS() {
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true }));
  await flushPromises();
}

// Types `character` right after the first `word` in the editor's text.
function typeAfter(word, character) {
  const editor = kolEditor().vm.editor;
  let at = -1;
  editor.state.doc.descendants((node, pos) => {
    if (at >= 0 || !node.isText) return at < 0;
    const index = node.text.indexOf(word);
    if (index >= 0) at = pos + index + word.length;
    return false;
  });
  expect(at).toBeGreaterThan(0);
  editor.view.dispatch(editor.state.tr.insertText(character, at));
}

const decode = (bytes) => new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
const startsWithBytes = (bytes, prefix) => prefix.every((b, i) => bytes[i] === b);
const endsWithBytes = (bytes, suffix) =>
  suffix.every((b, i) => bytes[bytes.length - suffix.length + i] === b);
const encode = (text) => new TextEncoder().encode(text);
const shown = (text) =>
  new MarkdownIt({ html: true }).render(text.replace(/^\uFEFF/, "")).replace(/\s+/g, " ");

// The top-level block of `text` that holds offset `at`: [start, end) offsets.
function blockAround(text, at) {
  const lines = text.split("\n");
  const lineStart = (n) => lines.slice(0, n).reduce((sum, line) => sum + line.length + 1, 0);
  const line = text.slice(0, at).split("\n").length - 1;
  const token = new MarkdownIt({ html: true })
    .parse(text, {})
    .find((t) => t.level === 0 && t.map && t.map[0] <= line && line < t.map[1]);
  return [lineStart(token.map[0]), lineStart(token.map[1])];
}

describe("a document saved after a one-character edit", () => {
  // Each case: the file, and the word after which "!" is typed.
  it.each([
    ["readme.md", "send a patch"],
    ["meeting-notes.md", "figures"],
    ["blog-post.md", "byte for"],
    ["crlf.md", "Last"],
    ["bom.md", "Second"],
  ])("%s changes only in the edited block", async (name, word) => {
    const writes = await mountWith(name);
    const original = bytesOf(name);
    typeAfter(word, "!");
    await pressCtrlS();
    expect(writes).toHaveLength(1);
    const saved = writes[0].bytes;

    // Where the edit lands in the file, in its own line ends.
    const text = decode(original);
    const at = text.indexOf(word) + word.length;
    const [start, end] = blockAround(
      text.replace(/\r\n/g, "\n"),
      at - (text.slice(0, at).match(/\r/g)?.length ?? 0),
    );
    const crs = (offset) => text.replace(/\r\n/g, "\n").slice(0, offset).split("\n").length - 1;
    const crlf = text.includes("\r\n");
    const [from, to] = crlf ? [start + crs(start), end + crs(end)] : [start, end];
    // Every byte before and after that block is kept.
    expect(startsWithBytes(saved, encode(text.slice(0, from)))).toBe(true);
    expect(endsWithBytes(saved, encode(text.slice(to)))).toBe(true);
    // What the saved file shows is the original with the one character.
    expect(shown(decode(saved))).toBe(shown(text.slice(0, at) + "!" + text.slice(at)));
    expect(decode(saved).includes("\r\n")).toBe(crlf);
    if (crlf) expect(/(^|[^\r])\n/.test(decode(saved))).toBe(false);
    expect(toast().text()).toBe("Dokument gespeichert");
  });

  it.each(["readme.md", "meeting-notes.md", "blog-post.md", "crlf.md", "bom.md"])(
    "%s stays unchanged through source mode and back, and a save writes nothing",
    async (name) => {
      const writes = await mountWith(name);
      const before = tab().content;
      await kolEditor().find(".toggle-btn").trigger("click");
      await kolEditor().find(".toggle-btn").trigger("click");
      await frames();
      expect(tab().content).toBe(before);
      expect(tab().isDirty).toBe(false);
      await pressCtrlS();
      expect(writes).toEqual([]);
      expect(toast().text()).toBe("Keine Änderungen zum Speichern");
    },
  );
});

describe("a file that is not UTF-8", () => {
  it("does not open, says so with the file's name, and writes nothing", async () => {
    const errors = silenceConsoleError();
    const writes = await mountWith("latin1.md");
    expect(wrapper.vm.tabs).toEqual([]);
    expect(toast().text()).toBe("„latin1.md“ ist keine UTF-8-Datei und wurde nicht geöffnet");
    expect(errors).toHaveBeenCalledWith("Could not read file", expect.anything());
    await pressCtrlS();
    expect(writes).toEqual([]);
  });
});
