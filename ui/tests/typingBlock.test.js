import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { TextSelection } from "@tiptap/pm/state";
import { TypingBlock } from "../src/editor/typingBlock.js";

let editor;

afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

// Three paragraphs; the caret in the middle of the second.
function createEditor() {
  const element = document.createElement("div");
  document.body.append(element);
  editor = new Editor({
    element,
    extensions: [StarterKit, TypingBlock],
    content: "<p>first block</p><p>second block</p><p>third block</p>",
  });
  editor.view.focus();
  select(positionIn(1, 3));
  return editor;
}

// The document position `offset` characters into the top-level block `index`.
function positionIn(index, offset) {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += editor.state.doc.child(i).nodeSize;
  return pos + 1 + offset;
}

function select(anchor, head = anchor) {
  const { state, view } = editor;
  view.dispatch(state.tr.setSelection(TextSelection.create(state.doc, anchor, head)));
}

const key = (name, modifiers = {}) =>
  editor.view.dom.dispatchEvent(
    new KeyboardEvent("keydown", { key: name, bubbles: true, cancelable: true, ...modifiers }),
  );

const event = (type) => () =>
  editor.view.dom.dispatchEvent(
    new (type === "blur" ? FocusEvent : Event)(type, { bubbles: true }),
  );

// The whole document is one editing host unless the root says it is not.
const narrowed = () => editor.view.dom.classList.contains("kol-typing");

describe("while the user types, each top-level block is an editing host of its own", () => {
  it.each([
    ["a character", "x", {}],
    ["a capital", "X", { shiftKey: true }],
    ["Backspace", "Backspace", {}],
    ["Delete", "Delete", {}],
  ])("%s narrows the editing host", (_, name, modifiers) => {
    createEditor();
    expect(narrowed()).toBe(false);
    key(name, modifiers);
    expect(narrowed()).toBe(true);
  });

  it("it stays so while typing changes the block, turns it into another kind or moves the caret", () => {
    createEditor();
    key("x");
    editor.commands.insertContent("abc");
    editor.commands.setHeading({ level: 2 });
    expect(editor.view.dom.children[1].tagName).toBe("H2");
    select(positionIn(0, 2));
    expect(narrowed()).toBe(true);
  });

  it("keys with Ctrl or Alt, a range selection and a blurred view narrow nothing", () => {
    createEditor();
    key("a", { ctrlKey: true });
    key("q", { altKey: true });
    expect(narrowed()).toBe(false);
    select(positionIn(1, 1), positionIn(1, 4));
    key("x");
    expect(narrowed()).toBe(false);
    select(positionIn(1, 1));
    editor.view.dom.blur();
    key("x");
    expect(narrowed()).toBe(false);
  });
});

describe("the document is one editing host again before anything else acts", () => {
  it.each([
    ["ArrowDown", () => key("ArrowDown")],
    ["Shift+ArrowRight", () => key("ArrowRight", { shiftKey: true })],
    ["Ctrl+A", () => key("a", { ctrlKey: true })],
    ["Enter", () => key("Enter")],
    ["Ctrl+Z", () => key("z", { ctrlKey: true })],
    ["Page Down", () => key("PageDown")],
    ["a key of a composition", () => key("Process", { isComposing: true })],
    ["a click", event("mousedown")],
    ["losing the focus", event("blur")],
    ["starting a composition", event("compositionstart")],
    ["dragging", event("dragstart")],
    ["a range selection", () => select(positionIn(1, 1), positionIn(2, 4))],
    ["select all", () => editor.commands.selectAll()],
  ])("%s", (_, act) => {
    createEditor();
    key("x");
    expect(narrowed()).toBe(true);
    act();
    expect(narrowed()).toBe(false);
  });

  it("narrowing and widening add no step to the history", () => {
    createEditor();
    editor.commands.insertContent("abc");
    key("x");
    key("ArrowDown");
    expect(editor.state.doc.child(1).textContent).toBe("secabcond block");
    editor.commands.undo();
    expect(editor.state.doc.child(1).textContent).toBe("second block");
  });
});
