// Closed tabs must not keep their editors: the TipTap editor, its ProseMirror view and DOM, and
// the Markdown cache are garbage once the tab is gone, or every open/close cycle adds to the
// page's memory for good.
import { afterEach, describe, expect, it } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import App from "../src/App.vue";
import FileExplorer from "../src/components/FileExplorer.vue";
import { installHost } from "./support/host.js";

setFlagsFromString("--expose-gc");
const gc = runInNewContext("gc");

const DOCUMENT = "# Title\n\nSome **bold** text and a [link](https://example.org).\n\n- one\n- two";
const FILES = Object.fromEntries(["/n/A.md", "/n/B.md", "/n/C.md"].map((p) => [p, DOCUMENT]));

let wrapper;
afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

const frames = () =>
  new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))),
  );

// What one editor holds that must go with it.
function holdings() {
  const editor = document.querySelector(".ProseMirror").editor;
  const view = editor.view;
  return {
    editor,
    view,
    dom: view.dom,
    doc: view.state.doc,
    serializer: editor.storage.markdown.serializer,
  };
}

async function collected(refs) {
  for (let round = 0; round < 10; round++) {
    await frames();
    gc();
    const alive = Object.entries(refs).filter(([, ref]) => ref.deref() !== undefined);
    if (alive.length === 0) return [];
    if (round === 9) return alive.map(([name]) => name);
  }
}

// Opens every file in a tab (each activation builds an editor), types into each, then closes
// all tabs; gives weak references to what each editor held.
async function cycle() {
  const refs = {};
  for (const path of Object.keys(FILES)) {
    wrapper.findComponent(FileExplorer).vm.$emit("fileOpened", path, path.slice(3));
    await flushPromises();
    await frames();
    // An edit fills the Markdown cache and the undo history.
    document.querySelector(".ProseMirror").editor.commands.insertContent("typed");
    await flushPromises();
    for (const [name, value] of Object.entries(holdings()))
      refs[`${path} ${name}`] = new WeakRef(value);
  }
  while (wrapper.find(".tab").exists()) {
    await wrapper.find(".tab .close-btn").trigger("click");
    await flushPromises();
  }
  expect(wrapper.find(".empty-workspace").exists()).toBe(true);
  return refs;
}

describe("closing tabs", () => {
  // The test environment keeps the last editor it saw; a second cycle replaces it, so what the
  // first cycle built must all be gone after the second.
  it("releases each closed tab's editor, view, document and Markdown cache", async () => {
    const host = installHost({ files: FILES });
    // Each typed-in tab asks before it closes: drop the edits.
    host.on("plugin:dialog|message", () => 1);
    wrapper = mount(App, { attachTo: document.body });
    await flushPromises();
    const first = await cycle();
    await cycle();
    expect(await collected(first)).toEqual([]);
  });
});
