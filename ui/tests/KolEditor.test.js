import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import KolEditor from "../src/components/KolEditor.vue";
import { RICH_TEXT_LIMIT } from "../src/editor/richTextLimit.js";

let wrapper;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

// Mounts the editor the way App drives it: every emitted text comes back as modelValue.
async function mountEditor(modelValue) {
  wrapper = mount(KolEditor, {
    props: {
      modelValue,
      "onUpdate:modelValue": (text) => wrapper.setProps({ modelValue: text }),
    },
    attachTo: document.body,
  });
  await flushPromises();
  return wrapper;
}

const emitted = () => (wrapper.emitted("update:modelValue") ?? []).map(([text]) => text);
const tiptap = () => wrapper.vm.editor;
const modeButton = () => wrapper.find(".toggle-btn");
const formatButton = (label) =>
  wrapper.findAll(".format-tools button").find((b) => b.element.firstChild.textContent === label);
const frames = () =>
  new Promise((resolve) =>
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))),
  );

describe("toolbar", () => {
  it("holds the twelve format buttons with their hints, then save and mode", async () => {
    await mountEditor("");
    const buttons = wrapper.findAll(".format-tools button").map((b) => ({
      label: b.element.firstChild.textContent,
      wrap: b.element.firstChild.nodeName.toLowerCase(),
      hint: b.find(".md-hint").exists() ? b.find(".md-hint").text() : null,
    }));
    expect(buttons).toEqual([
      { label: "B", wrap: "b", hint: "**" },
      { label: "I", wrap: "i", hint: "*" },
      { label: "S", wrap: "s", hint: "~~" },
      { label: "</>", wrap: "#text", hint: "`" },
      { label: "H1", wrap: "#text", hint: "#" },
      { label: "H2", wrap: "#text", hint: "##" },
      { label: "• List", wrap: "#text", hint: "-" },
      { label: "1. List", wrap: "#text", hint: "1." },
      { label: '" Quote', wrap: "#text", hint: ">" },
      { label: "— Line", wrap: "#text", hint: "---" },
      { label: "↩ Undo", wrap: "#text", hint: null },
      { label: "↪ Redo", wrap: "#text", hint: null },
    ]);
    const save = wrapper.find(".mode-switch .save-btn");
    expect(save.text()).toBe("💾 Speichern");
    expect(save.attributes("title")).toBe("Speichern (Strg+S)");
    expect(modeButton().text()).toBe("Markdown Code anzeigen");
    expect(wrapper.find(".markdown-textarea").attributes("placeholder")).toBe(
      "Schreibe hier dein Markdown...",
    );
  });

  it.each([
    ["B", "**x**", "bold"],
    ["I", "*x*", "italic"],
    ["S", "~~x~~", "strike"],
    ["</>", "`x`", "code"],
    ["H1", "# x", "heading"],
    ["H2", "## x", "heading"],
    ["• List", "- x", "bulletList"],
    ["1. List", "1. x", "orderedList"],
    ['" Quote', "> x", "blockquote"],
  ])("%s writes %j and shows itself active", async (label, markdown) => {
    await mountEditor("x");
    tiptap().commands.setTextSelection({ from: 1, to: 2 });
    await formatButton(label).trigger("click");
    expect(emitted().at(-1)).toBe(markdown);
    await frames();
    expect(formatButton(label).classes()).toContain("is-active");
    expect(wrapper.findAll(".is-active")).toHaveLength(1);
  });

  it("inserts a rule, and undo and redo act on it", async () => {
    await mountEditor("x");
    tiptap().commands.setTextSelection(2);
    await formatButton("— Line").trigger("click");
    expect(emitted().at(-1)).toBe("x\n\n---");
    await formatButton("↩ Undo").trigger("click");
    expect(emitted().at(-1)).toBe("x");
    await formatButton("↪ Redo").trigger("click");
    expect(emitted().at(-1)).toBe("x\n\n---");
  });

  it("emits save from the save button in both modes", async () => {
    await mountEditor("x");
    await wrapper.find(".save-btn").trigger("click");
    await modeButton().trigger("click");
    await wrapper.find(".save-btn").trigger("click");
    expect(wrapper.emitted("save")).toHaveLength(2);
  });
});

describe("rich-text view", () => {
  it("emits nothing when it is created", async () => {
    await mountEditor("# Title\n\n* a\n* b\n");
    expect(emitted()).toEqual([]);
    expect(wrapper.find(".tiptap-editor .ProseMirror h1").text()).toBe("Title");
  });

  it("emits the whole document after an edit, the edited block in the editor's form", async () => {
    await mountEditor("* a\n* b\n\nsome _text_\nhere\n");
    const { state, view } = tiptap();
    view.dispatch(state.tr.insertText(" <b>", state.doc.content.size - 1));
    expect(emitted()).toEqual(["* a\n* b\n\nsome *text* here &lt;b&gt;\n"]);
  });

  // EditorContent hands the view its node views again once it is mounted; a
  // new set would make the view build the whole document's DOM a second time.
  it("keeps the document's DOM when the node views are handed over again", async () => {
    await mountEditor("para\n\n- [ ] task\n");
    const { view } = tiptap();
    const blocks = [...view.dom.children];
    tiptap().createNodeViews();
    expect([...view.dom.children]).toEqual(blocks);
    expect(blocks.every((block, i) => view.dom.children[i] === block)).toBe(true);
    expect(view.dom.querySelector("li[data-checked] input[type=checkbox]")).not.toBeNull();
  });

  it("takes a new modelValue from outside into the document", async () => {
    await mountEditor("one");
    await wrapper.setProps({ modelValue: "## two" });
    expect(wrapper.find(".ProseMirror h2").text()).toBe("two");
    expect(emitted()).toEqual(["## two"]);
  });
});

// jsdom lays nothing out: gives the editor's top-level blocks boxes of
// `height` px one under the other, in an area scrolled down by `scrollTo(y)`.
function layOutBlocks(height) {
  let scrolled = 0;
  const box = (top, size) => ({ top, bottom: top + size, height: size, left: 0, right: 800 });
  const spy = vi.spyOn(Element.prototype, "getBoundingClientRect").mockImplementation(function () {
    // What v-show hides has no box.
    if (this.closest("[style*='display: none']")) return box(0, 0);
    if (this.classList.contains("ProseMirror"))
      return box(-scrolled, this.childElementCount * height);
    if (this.parentElement?.classList.contains("ProseMirror")) {
      // A walk, not an index into `children`: jsdom's collection reads are slow on long lists.
      let index = 0;
      for (let node = this.previousElementSibling; node; node = node.previousElementSibling)
        index++;
      return box(index * height - scrolled, height);
    }
    return box(0, 0);
  });
  return {
    scrollTo(y) {
      scrolled = y;
      document.querySelector(".editor-content-area").dispatchEvent(new Event("scroll"));
    },
    restore: () => spy.mockRestore(),
  };
}

describe("blocks the editor cannot keep", () => {
  // Inline HTML the editor has no mark for.
  const TEXT = "Press <kbd>Ctrl</kbd>\n\nH<sub>2</sub>O\n\nplain *text*\n";
  const sourceBlocks = () => wrapper.findAll(".ProseMirror pre.source-block").map((b) => b.text());
  let layout;
  beforeEach(() => {
    layout = layOutBlocks(20);
  });
  afterEach(() => layout.restore());
  const blockStart = (doc, index) => {
    let pos = 0;
    for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
    return pos;
  };

  it("shows them as source blocks once the checks have run, and writes an edit of one as typed", async () => {
    await mountEditor(TEXT);
    await frames();
    expect(sourceBlocks()).toEqual(["Press <kbd>Ctrl</kbd>", "H<sub>2</sub>O"]);
    expect(wrapper.find(".ProseMirror em").text()).toBe("text");
    expect(emitted()).toEqual([]);
    const { state, view } = tiptap();
    view.dispatch(state.tr.insertText("*", blockStart(state.doc, 1) + 2));
    expect(emitted()).toEqual([TEXT.replace("H<sub>", "H*<sub>")]);
  });

  it("holds a block that an edit reaches before its check, instead of taking the edit", async () => {
    // Mounted without waiting, so no check has run yet.
    wrapper = mount(KolEditor, { props: { modelValue: TEXT }, attachTo: document.body });
    const { state, view } = tiptap();
    view.dispatch(state.tr.insertText("x", 2));
    await Promise.resolve();
    const first = tiptap().state.doc.child(0);
    expect([first.type.name, first.textContent]).toEqual(["sourceBlock", "Press <kbd>Ctrl</kbd>"]);
    expect(emitted()).toEqual([]);
  });
  // 300 paragraphs of 20 px, then the lossy block: far below the window and the margin.
  const FAR = 300;
  const LONG =
    Array.from({ length: FAR }, (_, i) => `para ${i}`).join("\n\n") + "\n\nH<sub>2</sub>O\n";
  const farStart = () => blockStart(tiptap().state.doc, FAR);
  const farBlock = () => tiptap().state.doc.child(FAR);

  // A lossy block at the top as well: checked means held, so the far one
  // staying a paragraph shows it was not checked, nor serialised for it.
  it("checks only the blocks in and near the window when a long document opens", async () => {
    await mountEditor(`Press <kbd>Ctrl</kbd>\n\n${LONG}`);
    await frames();
    const { doc } = tiptap().state;
    expect(doc.child(0).type.name).toBe("sourceBlock");
    expect(doc.child(FAR + 1).type.name).toBe("paragraph");
    expect(emitted()).toEqual([]);
  });

  it.each([
    ["scrolling it into sight", () => layout.scrollTo(FAR * 20 - 400)],
    ["the selection", () => tiptap().commands.setTextSelection(farStart() + 2)],
    [
      "a selection ending in it",
      () => tiptap().commands.setTextSelection({ from: farStart() - 3, to: farStart() + 2 }),
    ],
  ])("holds a far block once %s reaches it, before the next frame", async (_what, reach) => {
    await mountEditor(LONG);
    await frames();
    expect(farBlock().type.name).toBe("paragraph");
    reach();
    await Promise.resolve();
    expect([farBlock().type.name, farBlock().textContent]).toEqual([
      "sourceBlock",
      "H<sub>2</sub>O",
    ]);
    expect(emitted()).toEqual([]);
  });

  // Ctrl+End moves the DOM's selection and scrolls; the scroll's check can come before the
  // view has read the new selection, and must not put the caret back where it was.
  it("keeps a caret the view has not read yet when scrolling holds the block it is in", async () => {
    await mountEditor(LONG);
    await frames();
    const { view } = tiptap();
    view.focus();
    expect(view.hasFocus()).toBe(true);
    const text = view.domAtPos(farStart() + 1).node;
    const farText = text.nodeType === Node.TEXT_NODE ? text : text.firstChild;
    getSelection().collapse(farText, farText.data.length);
    layout.scrollTo(FAR * 20 - 400);
    expect(farBlock().type.name).toBe("sourceBlock");
    const { selection } = tiptap().state;
    expect(selection.from).toBeGreaterThanOrEqual(farStart());
    expect(emitted()).toEqual([]);
  });

  it("holds a far block that an edit reaches first, and takes the next edit as typed", async () => {
    await mountEditor(LONG);
    await frames();
    const { view } = tiptap();
    view.dispatch(view.state.tr.insertText("*", farStart() + 2));
    await Promise.resolve();
    expect(farBlock().type.name).toBe("sourceBlock");
    expect(emitted()).toEqual([]);
    view.dispatch(view.state.tr.insertText("*", farStart() + 2));
    expect(emitted()).toEqual([LONG.replace("H<sub>", "H*<sub>")]);
  });

  // Neither edit cuts into the far block, so neither needs it checked.
  it.each([
    ["removes it whole", "", (doc) => [farStart() - 3, doc.content.size], "para 2"],
    ["replaces it with all around it", "x", (doc) => [1, doc.content.size - 1], "x"],
  ])("takes an edit that %s as it is", async (_what, typed, range, lastText) => {
    await mountEditor(`${LONG}\nend\n`);
    await frames();
    const { view } = tiptap();
    view.dispatch(view.state.tr.insertText(typed, ...range(view.state.doc)));
    await Promise.resolve();
    expect(emitted()).toHaveLength(1);
    expect(tiptap().state.doc.lastChild.textContent).toBe(lastText);
  });

  it("still checks a far block that an undo brings back after a deletion took it whole", async () => {
    await mountEditor(LONG);
    await frames();
    const { view } = tiptap();
    view.dispatch(view.state.tr.delete(farStart(), view.state.doc.content.size));
    expect(emitted()).toHaveLength(1);
    tiptap().commands.undo();
    expect(emitted().at(-1)).toBe(LONG);
    view.dispatch(view.state.tr.insertText("*", farStart() + 2));
    await Promise.resolve();
    expect(farBlock().type.name).toBe("sourceBlock");
    expect(emitted().at(-1)).toBe(LONG);
  });

  it("checks a far block that a new mark reaches, and refuses the mark", async () => {
    await mountEditor(LONG);
    await frames();
    const { view } = tiptap();
    const { schema } = view.state;
    view.dispatch(
      view.state.tr.addMark(farStart() - 3, farStart() + 3, schema.marks.bold.create()),
    );
    await Promise.resolve();
    expect(farBlock().type.name).toBe("sourceBlock");
    expect(emitted()).toEqual([]);
  });

  it("checks nothing while the rich-text view is hidden, and checks once it shows", async () => {
    wrapper = mount(KolEditor, {
      props: {
        modelValue: TEXT,
        "onUpdate:modelValue": (text) => wrapper.setProps({ modelValue: text }),
      },
      attachTo: document.body,
    });
    await modeButton().trigger("click");
    await frames();
    layout.scrollTo(0);
    expect(tiptap().state.doc.child(0).type.name).toBe("paragraph");
    await modeButton().trigger("click");
    await frames();
    expect(sourceBlocks()).toEqual(["Press <kbd>Ctrl</kbd>", "H<sub>2</sub>O"]);
    expect(emitted()).toEqual([]);
  });

  it("takes a new text while the checks of the old one are still to come", async () => {
    wrapper = mount(KolEditor, { props: { modelValue: TEXT }, attachTo: document.body });
    await wrapper.setProps({ modelValue: "# new" });
    expect(tiptap().state.doc.child(0).textContent).toBe("new");
    expect(wrapper.emitted("update:modelValue").at(-1)).toEqual(["# new"]);
  });
});

describe("a long document", () => {
  const COUNT = 1000;
  const TEXT = Array.from({ length: COUNT }, (_, i) => `para ${i}`).join("\n\n") + "\n";
  let layout;
  beforeEach(() => {
    layout = layOutBlocks(20);
  });
  afterEach(() => layout.restore());
  const blockDom = () => [...wrapper.find(".ProseMirror").element.children];
  const renderedTexts = () =>
    blockDom()
      .filter((dom) => !dom.classList.contains("block-placeholder"))
      .map((dom) => dom.textContent);
  const key = (key, modifiers = {}) =>
    tiptap().view.dom.dispatchEvent(
      new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true, ...modifiers }),
    );

  it("renders only the blocks near the window and the selection, and changes no text", async () => {
    await mountEditor(TEXT);
    await frames();
    expect(blockDom()).toHaveLength(COUNT);
    const rendered = renderedTexts();
    expect(rendered).toContain("para 0");
    expect(rendered).not.toContain("para 500");
    expect(rendered.length).toBeLessThan(COUNT / 4);
    layout.scrollTo(500 * 20);
    expect(renderedTexts()).toContain("para 500");
    expect(renderedTexts()).not.toContain("para 150");
    // The caret's block and its neighbours stay rendered while it is out of sight.
    expect(renderedTexts()).toContain("para 1");
    expect(emitted()).toEqual([]);
  });

  it("types into a far block the selection reaches and emits the whole text", async () => {
    await mountEditor(TEXT);
    await frames();
    const { view } = tiptap();
    let pos = 0;
    for (let i = 0; i < 700; i++) pos += view.state.doc.child(i).nodeSize;
    tiptap().commands.setTextSelection(pos + 1);
    expect(renderedTexts()).toContain("para 700");
    view.dispatch(view.state.tr.insertText("new "));
    expect(renderedTexts()).toContain("new para 700");
    expect(emitted()).toEqual([TEXT.replace("para 700", "new para 700")]);
  });

  it.each([
    ["Ctrl+End to its end", "End", {}, (size) => [size - 1, size - 1], "para 999"],
    [
      "Ctrl+Shift+End selects to its end",
      "End",
      { shiftKey: true },
      (size) => [1, size - 1],
      "para 999",
    ],
    ["Ctrl+Home to its start", "Home", {}, () => [1, 1], "para 0"],
  ])("goes with %s, among placeholders", async (_what, name, modifiers, expected, text) => {
    await mountEditor(TEXT);
    await frames();
    if (name === "Home") key("End");
    key(name, modifiers);
    const { selection, doc } = tiptap().state;
    expect([selection.from, selection.to]).toEqual(expected(doc.content.size));
    expect(renderedTexts()).toContain(text);
    expect(emitted()).toEqual([]);
  });

  it("renders every block again once the document is short", async () => {
    await mountEditor(TEXT);
    await frames();
    const { view } = tiptap();
    view.dispatch(
      view.state.tr.delete(view.state.doc.child(0).nodeSize, view.state.doc.content.size - 100),
    );
    await frames();
    expect(blockDom().some((dom) => dom.classList.contains("block-placeholder"))).toBe(false);
    expect(renderedTexts()).toEqual(tiptap().state.doc.content.content.map((n) => n.textContent));
  });
});

describe("source mode", () => {
  it.each([
    ["text not in the editor's form", "* a\n* b\n\n<!-- note -->\n"],
    ["text already in that form", "- a\n- b"],
  ])("switching in and back with %s keeps it and emits nothing", async (_what, text) => {
    await mountEditor(text);
    await modeButton().trigger("click");
    expect(wrapper.find(".markdown-textarea").element.value).toBe(text);
    expect(modeButton().text()).toBe("Zurück zu WYSIWYG");
    await modeButton().trigger("click");
    await frames();
    expect(emitted()).toEqual([]);
    await modeButton().trigger("click");
    expect(wrapper.find(".markdown-textarea").element.value).toBe(text);
    expect(emitted()).toEqual([]);
  });

  it("hides the rich-text view without removing it and dims the format buttons", async () => {
    await mountEditor("x");
    await modeButton().trigger("click");
    expect(wrapper.find(".tiptap-editor").isVisible()).toBe(false);
    expect(wrapper.find(".tiptap-editor .ProseMirror").exists()).toBe(true);
    expect(wrapper.find(".markdown-textarea").isVisible()).toBe(true);
    expect(wrapper.find(".format-tools").classes()).toContain("disabled");
    await formatButton("B").trigger("click");
    expect(emitted()).toEqual([]);
  });

  it("passes typed text on exactly and leaves with it as rich text, emitting nothing", async () => {
    await mountEditor("x");
    await modeButton().trigger("click");
    await wrapper.find(".markdown-textarea").setValue("* typed\n\n");
    expect(emitted()).toEqual(["* typed\n\n"]);
    await modeButton().trigger("click");
    expect(emitted()).toEqual(["* typed\n\n"]);
    expect(wrapper.find(".ProseMirror ul li").text()).toBe("typed");
    expect(wrapper.find(".format-tools").classes()).not.toContain("disabled");
    expect(modeButton().text()).toBe("Markdown Code anzeigen");
  });

  it("takes a new modelValue from outside into the text area", async () => {
    await mountEditor("x");
    await modeButton().trigger("click");
    await wrapper.setProps({ modelValue: "from outside" });
    expect(wrapper.find(".markdown-textarea").element.value).toBe("from outside");
  });
});

describe("a document too large for the rich-text view", () => {
  const notice = () => wrapper.find(".large-document-notice");
  const large = "# big\n\n" + "a".repeat(RICH_TEXT_LIMIT);

  it("opens in source mode with a notice, builds no rich-text view and emits nothing", async () => {
    await mountEditor(large);
    expect(wrapper.find(".markdown-textarea").element.value).toBe(large);
    expect(wrapper.find(".markdown-textarea").isVisible()).toBe(true);
    expect(tiptap()).toBeNull();
    expect(wrapper.find(".ProseMirror").exists()).toBe(false);
    expect(notice().text()).toBe(
      "Dieses Dokument ist zu groß für die WYSIWYG-Ansicht und wird deshalb als Markdown-Code angezeigt.",
    );
    expect(modeButton().text()).toBe("Zurück zu WYSIWYG");
    expect(modeButton().attributes("disabled")).toBeDefined();
    expect(emitted()).toEqual([]);
  });

  it("passes edits on, and builds the rich-text view once the text is short enough", async () => {
    await mountEditor(large);
    await wrapper.find(".markdown-textarea").setValue(large + "b");
    expect(emitted()).toEqual([large + "b"]);
    await modeButton().trigger("click");
    expect(tiptap()).toBeNull();
    await wrapper.find(".markdown-textarea").setValue("# small");
    expect(notice().exists()).toBe(false);
    await modeButton().trigger("click");
    expect(wrapper.find(".ProseMirror h1").text()).toBe("small");
    expect(emitted()).toEqual([large + "b", "# small"]);
    expect(modeButton().text()).toBe("Markdown Code anzeigen");
  });

  it("keeps a document at the limit in the rich-text view", async () => {
    await mountEditor("a".repeat(RICH_TEXT_LIMIT));
    expect(tiptap()).not.toBeNull();
    expect(notice().exists()).toBe(false);
  }, 60000);
});

it("destroys the editor when unmounted", async () => {
  await mountEditor("x");
  const editor = tiptap();
  wrapper.unmount();
  wrapper = undefined;
  expect(editor.isDestroyed).toBe(true);
});
