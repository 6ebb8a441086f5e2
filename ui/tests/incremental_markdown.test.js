// The emitted Markdown keeps every top-level block the user did not touch as
// its source, writes every edited block in the serializer's form, and does so
// block by block for every document an edit can lead to.
import { afterEach, describe, expect, it } from "vitest";
import { Editor } from "@tiptap/core";
import MarkdownIt from "markdown-it";
import { editorExtensions } from "../src/editor/extensions.js";
import { blockFormOf, createIncrementalMarkdown } from "../src/editor/incrementalMarkdown.js";
import { seededRandom } from "../../tests/helpers/seeded_random.mjs";

let editor;

afterEach(() => {
  editor?.destroy();
  editor = undefined;
});

// An editor showing `text` read the way KolEditor reads it.
function open(text) {
  let markdown;
  editor = new Editor({
    extensions: editorExtensions(),
    content: "",
    onBeforeCreate: ({ editor: instance }) => {
      markdown = createIncrementalMarkdown(instance);
      instance.options.content = markdown.load(text);
    },
  });
  return markdown;
}

function blockStart(doc, index) {
  let pos = 0;
  for (let i = 0; i < index; i++) pos += doc.child(i).nodeSize;
  return pos;
}

// Blocks as people write them, most not in the editor's own form.
// prettier-ignore
const BLOCKS = [
  "A paragraph that is\nwrapped by hand\nover three lines.", "Text with **bold**\nnext line and `code`\n[a link](http://k.de)",
  "* star bullet\n* second\n  * nested", "1) paren\n2) list", "- [ ] open task\n- [x] done task",
  "Setext heading\n==============", "## ATX heading ##", "> quoted\n> over lines\n>\n> two paragraphs",
  "````md\n```js\ninner fence\n```\n````", "~~~ python title=\"x.py\"\nprint(1)\n~~~", "    indented code",
  "| a | b |\n|---|:-:|\n| 1 | 2 |", "![img](a.png \"Title\") and [![b](b.svg)](ci)", "<!-- a comment -->",
  "<details>\n<summary>More</summary>\n\nhidden\n\n</details>", "***", "Tom \\&amp; Jerry, a [ref][r] link",
  "[r]: http://ref.example/ \"Ref\"", "Escaped \\* star and <kbd>html</kbd>", "<irc://host/x>",
];
const GAPS = ["\n\n", "\n\n", "\n\n\n", "\n\n  \n"];
const WORDS = ["wort", "Über", "*", "_", "`", "[", "<b>", "&amp;", "#", "- ", "1.", "\\", " "];

function randomText(random) {
  const parts = random.chance(0.3) ? ["---\ntitle: Notes\ntags: [a, b]\n---"] : [];
  for (let i = random.int(1, 9); i > 0; i--) parts.push(random.pick(BLOCKS));
  let text = "";
  parts.forEach((part, i) => (text += (i ? random.pick(GAPS) : "") + part));
  return text + random.pick(["", "\n", "\n\n"]);
}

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
  const paragraph = () => schema.nodes.paragraph.create(null, schema.text(random.pick(WORDS)));
  const edits = [
    () => view.dispatch(state.tr.insertText(random.pick(WORDS), at)),
    () => view.dispatch(state.tr.insertText("x", at)),
    () => view.dispatch(state.tr.delete(at, to)),
    () => view.dispatch(state.tr.delete(random.int(0, size), random.int(0, size))),
    () => view.dispatch(state.tr.split(at)),
    () => select().toggleBold().run(),
    () => select().toggleCode().run(),
    () => select().toggleHeading({ level: 2 }).run(),
    () => select().setParagraph().run(),
    () => select().toggleCodeBlock().run(),
    () => select().toggleBulletList().run(),
    () => select().toggleOrderedList().run(),
    () => select().toggleBlockquote().run(),
    () => select().joinBackward().run(),
    () => editor.commands.undo(),
    () => editor.commands.redo(),
    () => {
      const pos = blockStart(state.doc, random.int(0, state.doc.childCount));
      view.dispatch(state.tr.insert(pos, paragraph()));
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

const MARKERS = { bulletList: ["-", "*", "+"], taskList: ["-", "*", "+"], orderedList: [".", ")"] };
const markerOf = (type, body) =>
  (type === "orderedList" ? /^ *\d+([.)])/ : /^ *([-*+])/).exec(body)?.[1] ?? null;

// What each top-level block must be written as: its source when it is a
// block that was read, else the serializer's text of the block alone (a list
// with a marker its neighbours of the same type do not use).
function expectedBodies(markdown, doc) {
  const form = blockFormOf(editor);
  const children = doc.children;
  const own = (node) => markdown.sourceOf(node) ?? form(node);
  return children.map((node, i) => {
    const source = markdown.sourceOf(node);
    if (source !== undefined) return source;
    let body = form(node);
    const markers = MARKERS[node.type.name];
    if (!markers) return body;
    const taken = [children[i - 1], children[i + 1]]
      .filter((other) => other?.type === node.type)
      .map((other) => markerOf(node.type.name, own(other)));
    const marker = markers.find((m) => !taken.includes(m));
    if (markerOf(node.type.name, body) === marker) return body;
    return node.type.name === "orderedList"
      ? body.replace(/^( *\d+)[.)]/gm, `$1${marker}`)
      : body.replace(/^[-*+](?= |$)/gm, marker);
  });
}

// The text must be the expected bodies in order; between them only blank
// lines or what stood between blocks in the text read (reference definitions).
function mismatch(text, bodies, original) {
  const between = new Set(original.split(/\n/).filter((line) => /\S/.test(line)));
  const gapFits = (gap, first) =>
    gap.split("\n").every((line) => !/\S/.test(line) || between.has(line)) &&
    (first || gap.includes("\n"));
  let pos = 0;
  for (const [i, body] of bodies.entries()) {
    if (body === "") continue;
    let at = text.indexOf(body, pos);
    while (at >= 0 && !gapFits(text.slice(pos, at), pos === 0)) at = text.indexOf(body, at + 1);
    if (at < 0) return { block: i, body, from: text.slice(pos), text };
    pos = at + body.length;
  }
  const rest = text.slice(pos);
  if (rest.split("\n").some((line) => /\S/.test(line) && !between.has(line))) return { rest, text };
  return null;
}

describe("block-by-block Markdown", () => {
  it(
    "keeps untouched blocks and writes edited ones in the serializer's form, after every step",
    { timeout: 60000 },
    () => {
      const failures = [];
      for (let seed = 1; seed <= 40 && failures.length === 0; seed++) {
        const random = seededRandom(seed);
        const text = randomText(random);
        const markdown = open(text);
        if (markdown.serialize(editor.state.doc) !== text) failures.push({ seed, text });
        for (let step = 0; step < 30 && failures.length === 0; step++) {
          randomEdit(random);
          // Sometimes skip a look, so that several changes come in at once.
          if (random.chance(0.25)) continue;
          const doc = editor.state.doc;
          const found = mismatch(markdown.serialize(doc), expectedBodies(markdown, doc), text);
          if (found) failures.push({ seed, step, original: text, ...found });
        }
        editor.destroy();
        editor = undefined;
      }
      expect(failures).toEqual([]);
    },
  );

  // Each case: a text, the block to edit, and the text after typing "!" at
  // the start of that block's first text.
  it.each([
    [
      "a paragraph between a wrapped one and a star list",
      "Wrapped\nlines\n\nedit me\n\n* a\n* b\n",
      1,
      "Wrapped\nlines\n\n!edit me\n\n* a\n* b\n",
    ],
    [
      "the first block after front matter",
      "---\nt: 1\n---\n\n\nfirst\n",
      1,
      "---\nt: 1\n---\n\n\n!first\n",
    ],
    [
      "a paragraph with a reference link",
      "[x][r] one\n\n[r]: /u\n\nlast\n",
      0,
      "[!x](/u) one\n\n[r]: /u\n\nlast\n",
    ],
  ])("a one-character edit in %s changes only that block", (_what, text, index, expected) => {
    const markdown = open(text);
    const pos = blockStart(editor.state.doc, index);
    let first = pos;
    editor.state.doc.nodesBetween(pos, editor.state.doc.content.size, (node, at) => {
      if (first === pos && node.isTextblock) first = at + 1;
      return first === pos;
    });
    editor.view.dispatch(editor.state.tr.insertText("!", first));
    expect(markdown.serialize(editor.state.doc)).toBe(expected);
    editor.commands.undo();
    expect(markdown.serialize(editor.state.doc)).toBe(text);
  });

  it("keeps the reference definitions before a block that is removed", () => {
    const markdown = open("see [a][r]\n\n[r]: /target\n\ngone\n\nlast");
    const pos = blockStart(editor.state.doc, 1);
    editor.view.dispatch(editor.state.tr.delete(pos, pos + editor.state.doc.child(1).nodeSize));
    const text = markdown.serialize(editor.state.doc);
    expect(text).toContain("[r]: /target");
    expect(new MarkdownIt().render(text)).toContain('<a href="/target">a</a>');
  });

  it.each([
    ["bullet", "- a\n\nbetween\n\n- c", "bulletList"],
    ["ordered", "1. a\n\nbetween\n\n1. c", "orderedList"],
  ])("keeps adjacent %s lists apart when an edit brings them together", (_what, text, type) => {
    const markdown = open(text);
    const { state, view, schema } = editor;
    const pos = blockStart(state.doc, 1);
    // The paragraph between them becomes a list of the same type.
    const item = schema.nodes.listItem.create(
      null,
      schema.nodes.paragraph.create(null, schema.text("b")),
    );
    view.dispatch(
      state.tr.replaceWith(
        pos,
        pos + state.doc.child(1).nodeSize,
        schema.nodes[type].create(null, item),
      ),
    );
    const lists = new MarkdownIt().parse(markdown.serialize(editor.state.doc), {});
    const opened = lists.filter((t) => t.type.endsWith("_list_open") && t.level === 0);
    expect(opened).toHaveLength(3);
  });
});

describe("the editor form of a block", () => {
  const md = new MarkdownIt({ html: true });
  const shown = (text) =>
    md
      .render(text)
      .replace(/\s+/g, " ")
      .replace(/ ?(<\/?(p|li|ul|ol|pre)\b[^>]*>) ?/g, "$1");

  // Blocks the upstream Markdown forms used to change; each must read the same once written
  // by the editor, and so be shown as rich text, not held as source.
  it.each([
    ["a line break after emphasis, code and a link", "**bold**\nnext `code`\nmore [l](/u)\nend"],
    ["a link around inline code", "[`foo()`](/api) and [a `b` c](/x)"],
    ["a fence inside a code block", "````md\n```js\nx\n```\n````"],
    ["a full info string", '```js title="a.js" {1,3}\nx\n```'],
    ["a list item starting with a code block", "- ```sh\n  make\n  ```\n- b"],
    ["list items starting with a list, a heading, a quote", "- - inner\n- # head\n- > quote"],
    ["escaped entities", "Tom \\&amp; Jerry \\&copy; &amp; &lt;b&gt;"],
    ["a non-web autolink", "Chat: <irc://host/x> or <mailto:a@b.c>"],
    ["linked images with titles", '[![build](b.svg "Build")](ci) ![x](y.png "T")'],
    ["a task list", "- [ ] open\n- [x] done"],
    ["a table", "| a | b |\n|---|---|\n| `1` | **2** |"],
    ["an aligned table", "| a | b | c |\n|:--|:-:|--:|\n| 1 | 2 | 3 |"],
    ["pipes in table cells", "| a | b |\n|---|---|\n| `x\\|y` | p \\| q |"],
  ])("keeps its meaning: %s", (_what, text) => {
    const markdown = open(text);
    const found = markdown.check(editor.state.doc.children);
    expect(found.map((node) => markdown.sourceOf(node))).toEqual([]);
    const form = blockFormOf(editor);
    const written = editor.state.doc.children.map(form).join("\n\n");
    expect(shown(written)).toBe(shown(text));
  });
});
