// The block-by-block serializer must give exactly the Markdown extension's
// text, for every document an edit can lead to.
import { afterEach, describe, expect, it, vi } from "vitest";
import { Editor } from "@tiptap/core";
import StarterKit from "@tiptap/starter-kit";
import { Markdown } from "tiptap-markdown";
import { createIncrementalMarkdown } from "../src/editor/incrementalMarkdown.js";

let editor;

afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

function createEditor(content) {
  editor = new Editor({ extensions: [StarterKit, Markdown], content });
  return {
    markdown: createIncrementalMarkdown(editor),
    serializer: editor.storage.markdown.serializer,
  };
}

const reference = () => editor.storage.markdown.getMarkdown();

// Where top-level block `index` of `doc` starts.
function blockStart(doc, index) {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

// mulberry32: a small seeded generator, so a failure can be replayed.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (low, high) => low + Math.floor(next() * (high - low + 1));
  const pick = (list) => list[Math.floor(next() * list.length)];
  return { next, int, pick, chance: (p) => next() < p };
}

// Text that the serializer escapes, trims around marks or reads as syntax.
// prettier-ignore
const WORDS = [
  "wort", "text", "Über", "a", "b", "x_y", "_", "*", "**", "`", "``", "~", "[", "]", "!",
  "<b>", ">", "#", "## h", "-", "+ ", "1.", "2)", "\\", "&amp;", "http://k.de", " ", "  ",
];
const MARKS = ["bold", "italic", "strike", "code", "underline", "link"];

function randomText(random) {
  const words = [];
  for (let i = random.int(1, 4); i > 0; i--) words.push(random.pick(WORDS));
  let text = words.join(random.pick(["", " ", " "]));
  // Only the editor's own commands make line breaks inside text; they reach
  // the end of a block's Markdown.
  if (random.chance(0.1)) text += "\n";
  return text;
}

function randomMarks(random, schema) {
  let set = [];
  for (const name of MARKS) {
    if (!random.chance(0.22)) continue;
    const attrs =
      name === "link"
        ? {
            href: random.pick(["http://k.de", "https://a.b/(c)", "rel"]),
            title: random.chance(0.2) ? 'say "hi"' : null,
          }
        : undefined;
    set = schema.marks[name].create(attrs).addToSet(set);
  }
  return set;
}

function randomInline(random, schema) {
  const nodes = [];
  for (let i = random.int(0, 5); i > 0; i--) {
    const marks = randomMarks(random, schema);
    if (random.chance(0.12)) nodes.push(schema.nodes.hardBreak.create(null, null, marks));
    else if (random.chance(0.1))
      nodes.push(schema.text("http://k.de", [schema.marks.link.create({ href: "http://k.de" })]));
    else nodes.push(schema.text(randomText(random), marks));
  }
  return nodes;
}

function randomBlock(random, schema, depth = 0) {
  const { nodes } = schema;
  const roll = random.next();
  const nested = () => {
    const children = [];
    for (let i = random.int(1, 2); i > 0; i--)
      children.push(randomBlock(random, schema, depth + 1));
    return children;
  };
  if (depth < 2 && roll < 0.12) return nodes.blockquote.create(null, nested());
  if (depth < 2 && roll < 0.3) {
    const type = random.chance(0.5) ? nodes.bulletList : nodes.orderedList;
    const items = [];
    for (let i = random.int(1, 3); i > 0; i--) {
      const content = nested();
      if (content[0].type !== nodes.paragraph)
        content.unshift(nodes.paragraph.create(null, randomInline(random, schema)));
      items.push(nodes.listItem.create(null, content));
    }
    const attrs = { tight: random.chance(0.6) };
    if (type === nodes.orderedList) attrs.start = random.pick([1, 1, 3, 9]);
    return type.create(attrs, items);
  }
  if (roll < 0.4)
    return nodes.heading.create({ level: random.int(1, 6) }, randomInline(random, schema));
  if (roll < 0.5) {
    const code = random.pick(["", "a", "x = `y`", "```\nfence", "line\n\nmore", "<tag>"]);
    return nodes.codeBlock.create(
      { language: random.pick([null, "js"]) },
      code ? schema.text(code) : null,
    );
  }
  if (roll < 0.55) return nodes.horizontalRule.create();
  return nodes.paragraph.create(null, randomInline(random, schema));
}

function randomDocument(random, schema) {
  const blocks = [];
  for (let i = random.int(1, 12); i > 0; i--) blocks.push(randomBlock(random, schema));
  return schema.nodes.doc.create(null, blocks);
}

// Positions inside text blocks, where typing goes.
function textPositions(doc) {
  const positions = [];
  doc.descendants((node, pos) => {
    if (node.isTextblock)
      for (let p = pos + 1; p <= pos + 1 + node.content.size; p++) positions.push(p);
  });
  return positions;
}

// One edit as a user or a command would make it; edits a document cannot
// take are skipped.
function randomEdit(random) {
  const { state, view, schema } = editor;
  const size = state.doc.content.size;
  const positions = textPositions(state.doc);
  const at = positions.length ? random.pick(positions) : 1;
  const to = random.pick(positions.filter((p) => p >= at && p <= at + 12)) ?? at;
  const select = () => editor.chain().setTextSelection({ from: at, to });
  const edits = [
    () => view.dispatch(state.tr.insertText(random.pick(WORDS), at)),
    () => view.dispatch(state.tr.insertText(random.pick(["x", " ", "*", "!"]), at)),
    () => view.dispatch(state.tr.delete(at, to)),
    () => view.dispatch(state.tr.delete(random.int(0, size), random.int(0, size))),
    () => view.dispatch(state.tr.split(at)),
    () => view.dispatch(state.tr.replaceSelectionWith(schema.nodes.hardBreak.create())),
    () => {
      const mark = randomMarks(random, schema)[0];
      if (mark) view.dispatch(state.tr.addMark(at, to, mark));
    },
    () => view.dispatch(state.tr.removeMark(at, to)),
    () => select().toggleBold().run(),
    () => select().toggleItalic().run(),
    () => select().toggleCode().run(),
    () =>
      select()
        .toggleHeading({ level: random.int(1, 3) })
        .run(),
    () => select().setParagraph().run(),
    () => select().toggleCodeBlock().run(),
    () => select().toggleBulletList().run(),
    () => select().toggleOrderedList().run(),
    () => select().toggleBlockquote().run(),
    () => select().setHorizontalRule().run(),
    () => select().toggleTight().run(),
    () => select().liftListItem("listItem").run(),
    () => select().sinkListItem("listItem").run(),
    () => select().joinBackward().run(),
    () => editor.commands.undo(),
    () => editor.commands.redo(),
    () => {
      const pos = blockStart(state.doc, random.int(0, state.doc.childCount));
      view.dispatch(state.tr.insert(pos, randomBlock(random, schema)));
    },
    () => {
      if (state.doc.childCount < 2) return;
      const index = random.int(0, state.doc.childCount - 1);
      const pos = blockStart(state.doc, index);
      view.dispatch(state.tr.delete(pos, pos + state.doc.child(index).nodeSize));
    },
  ];
  try {
    random.pick(edits)();
  } catch (error) {
    if (!(error instanceof RangeError)) throw error;
  }
}

describe("block-by-block Markdown", () => {
  it(
    "equals the extension's text after every step of random edit sequences",
    { timeout: 60000 },
    () => {
      const mismatches = [];
      for (let seed = 1; seed <= 30 && mismatches.length === 0; seed++) {
        const random = generator(seed);
        const { markdown } = createEditor("");
        editor.view.dispatch(
          editor.state.tr.replaceWith(
            0,
            editor.state.doc.content.size,
            randomDocument(random, editor.schema).content,
          ),
        );
        for (let step = 0; step < 40; step++) {
          // Sometimes skip a look, so that several changes come in at once.
          if (random.chance(0.8)) {
            const expected = reference();
            const actual = markdown.serialize(editor.state.doc);
            if (actual !== expected) {
              mismatches.push({ seed, step, expected, actual, doc: editor.state.doc.toJSON() });
              break;
            }
          }
          randomEdit(random);
        }
        editor.destroy();
        editor = undefined;
      }
      expect(mismatches).toEqual([]);
    },
  );

  // Each case: a document, and an edit to another block that changes what
  // the serializer carries into an unchanged one.
  it.each([
    ["two bullet lists, the paragraph between them removed", "- a\n\nb\n\n- c", 1],
    ["ordered lists whose delimiters shift", "1. a\n\n1) b\n\n1. c\n\nd\n\n1. e", 0],
    ["a list after a paragraph that becomes adjacent", "1. a\n\nb\n\n1. c", 1],
    ["an empty first block", "<p></p>\n\n- a\n\n- b", 0],
    ["emphasis trimmed across marks", "***a*** **b** *c*\n\n*x* **y**", 0],
    ["a mark left for the next block to trim", "*a***b**\n\n*c*", 1],
    ["code with backticks and a rule", "```js\nx = `1`\n```\n\n---\n\n`a`` b`", 0],
  ])("stays equal for %s", (_what, text, index) => {
    const { markdown } = createEditor(text);
    expect(markdown.serialize(editor.state.doc)).toBe(reference());
    const { doc, tr } = editor.state;
    const pos = blockStart(doc, index);
    editor.view.dispatch(tr.delete(pos, pos + doc.child(index).nodeSize));
    expect(markdown.serialize(editor.state.doc)).toBe(reference());
    editor.commands.undo();
    expect(markdown.serialize(editor.state.doc)).toBe(reference());
  });

  it("joins the text again where a change reaches into far blocks", () => {
    createEditor("");
    const { schema } = editor;
    const paragraph = (text) => schema.nodes.paragraph.create(null, schema.text(text));
    const orderedList = (text) =>
      schema.nodes.orderedList.create(null, schema.nodes.listItem.create(null, paragraph(text)));
    const blocks = [];
    for (let i = 0; i < 300; i++)
      blocks.push(i % 3 === 2 ? orderedList(`item ${i}`) : paragraph(`p ${i}`));
    editor.view.dispatch(editor.state.tr.replaceWith(0, editor.state.doc.content.size, blocks));
    const markdown = createIncrementalMarkdown(editor);
    expect(markdown.serialize(editor.state.doc)).toBe(reference());
    // Each paragraph turned into a list makes its neighbours adjacent lists.
    for (const index of [1, 61, 62, 63, 64, 65, 127, 128, 200, 298, 299]) {
      const pos = blockStart(editor.state.doc, index);
      const node = editor.state.doc.child(index);
      editor.view.dispatch(
        editor.state.tr.replaceWith(pos, pos + node.nodeSize, orderedList("new")),
      );
      expect(markdown.serialize(editor.state.doc)).toBe(reference());
    }
  });

  it("serialises ahead in slices, also when an edit comes between them", () => {
    const { markdown } = createEditor("# T\n\n1. a\n\n1) b\n\n*c* **d**\n\n<p></p>\n\n- e");
    let budget = 2;
    const slice = () => budget--;
    expect(markdown.warm(editor.state.doc, slice)).toBe(false);
    editor.view.dispatch(editor.state.tr.insertText("x", 1));
    budget = 3;
    expect(markdown.warm(editor.state.doc, slice)).toBe(false);
    budget = Infinity;
    expect(markdown.warm(editor.state.doc, slice)).toBe(true);
    expect(markdown.serialize(editor.state.doc)).toBe(reference());
    editor.view.dispatch(editor.state.tr.insertText("y", 1));
    expect(markdown.warm(editor.state.doc, slice)).toBe(true);
    expect(markdown.serialize(editor.state.doc)).toBe(reference());
  });

  // An italic run ending in punctuation right before a bold one: its trim
  // ("*a.***b**" becomes "*a*.**b**") waits for the next block, if any.
  const text = (value, ...marks) => ({
    type: "text",
    text: value,
    marks: marks.map((type) => ({ type })),
  });
  const paragraph = (...content) => ({ type: "paragraph", content });
  const pending = () => paragraph(text("a.", "italic"), text("b", "bold"));
  const doc = (...blocks) => ({ type: "doc", content: blocks });
  const [x, c] = [paragraph(text("x")), paragraph(text("c"))];
  // Edits, each a transaction on the editor's state.
  const typeInBlock = (index, offset) => (state) =>
    state.tr.insertText("**", blockStart(state.doc, index) + offset);
  const append = (state) =>
    state.tr.insert(state.doc.content.size, state.schema.nodes.paragraph.create());
  const removeFirst = (state) => state.tr.delete(0, state.doc.child(0).nodeSize);

  it.each([
    ["the block after one", doc(x, pending(), c), [typeInBlock(2, 1)]],
    ["the end of a chain of them", doc(x, pending(), pending(), c), [typeInBlock(3, 1)]],
    ["the pending block itself", doc(x, pending(), c), [typeInBlock(1, 2)]],
    ["after the last block", doc(x, x, pending()), [removeFirst, append]],
    ["after a first block, whose trim never comes", doc(pending(), c), [typeInBlock(1, 1)]],
  ])(
    "stays exact when editing %s, without serialising the whole document",
    (_what, content, edits) => {
      const { markdown, serializer } = createEditor(content);
      const whole = vi.spyOn(serializer, "serialize");
      const texts = [];
      const expected = [];
      const look = () => {
        texts.push(markdown.serialize(editor.state.doc));
        expected.push(reference());
      };
      look();
      for (const edit of edits) {
        editor.view.dispatch(edit(editor.state));
        look();
      }
      for (let i = 0; i < edits.length; i++) {
        editor.commands.undo();
        look();
      }
      expect(texts).toEqual(expected);
      expect(whole).toHaveBeenCalledTimes(expected.length); // the references only
    },
  );
});
