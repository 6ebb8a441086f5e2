// The editor document built from markdown-it's tokens is the one the HTML
// way gives (render, DOMParser, ProseMirror's DOM parser), node for node,
// with every mark and attribute; blocks the builder does not know still go
// the HTML way.
import { readFileSync, readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it, vi } from "vitest";
import { Editor } from "@tiptap/core";
import { editorExtensions } from "../src/editor/extensions.js";
import { parseMarkdownDocument } from "../src/editor/markdownDocument.js";
import { seededRandom } from "../../tests/helpers/seeded_random.mjs";
import { markdownDocument } from "../../bench/lib/corpus.mjs";

const FOLDER = join(dirname(fileURLToPath(import.meta.url)), "fixtures", "documents");

let editor;
afterEach(() => {
  editor?.destroy();
  editor = undefined;
  vi.restoreAllMocks();
});

function newEditor() {
  editor = new Editor({ extensions: editorExtensions(), content: "" });
  return editor;
}

// Both ways, block by block, so a failure names the block.
function expectBothWaysEqual(text) {
  const ed = editor ?? newEditor();
  const viaTokens = parseMarkdownDocument(ed, text).doc;
  const viaHtml = parseMarkdownDocument(ed, text, { fromTokens: false }).doc;
  expect(viaTokens.childCount).toBe(viaHtml.childCount);
  viaHtml.forEach((node, _, index) => {
    const built = viaTokens.child(index);
    if (!built.eq(node)) expect(built.toJSON()).toEqual(node.toJSON());
  });
  expect(viaTokens.eq(viaHtml)).toBe(true);
}

// A document the builder takes whole never makes a DOM to parse.
function withoutHtmlParse(run) {
  const spy = vi.spyOn(window, "DOMParser").mockImplementation(function () {
    throw new Error("parsed through HTML");
  });
  try {
    return run();
  } finally {
    spy.mockRestore();
  }
}

// Blocks the builder must get exactly right, and some it hands on.
// prettier-ignore
const SNIPPETS = [
  ["marks, nested and side by side", "**bold *both* bold** *it* ~~gone~~ `co  de` __strong__ _em_"],
  ["soft and hard breaks", "one\ntwo  \nthree\\\nfour\n**five  \nsix**\\\n&#32;seven"],
  ["white space at the edges", "&#32;lead and trail&#32;\n\n**x **y\n\na ` b ` c"],
  ["entities and escapes", "Tom &amp; Jerry &copy; \\*not em\\* &lt;b&gt; \\&amp;"],
  ["links with titles, numbers, references", '[a](/x "T") [n](/y "2024") [r][ref] <https://k.de> <irc://h/x>\n\n[ref]: /z "R"'],
  ["a refused link scheme", "[bad](javascript:alert(1)) and [ok](mailto:a@b.c)"],
  ["links around code and images", '[`f()`](/api) [![b](b.svg "Build")](ci) ![x *y*](p.png "7") ![](e.png)'],
  ["a data image", "![d](data:image/png;base64,AAAA)"],
  ["headings", "# one\n\n###### six ######\n\nSetext\n======\n\nTwo\n---"],
  ["fences", '```js title="a.js"\nx\n```\n\n~~~\n\n~~~\n\n````md\n```\n````\n\n```\n\n\n```'],
  ["indented code", "    a\n      b\n\n    c"],
  ["tight and loose lists", "- a\n- b\n\n1. x\n\n2. y\n\n7) s\n8) t"],
  ["nested lists", "- a\n  - b\n    1. c\n- d\n\n  para\n- \n-"],
  ["lists holding other blocks", "- > q\n- ```\n  c\n  ```\n- # h\n- ***\n- - x"],
  ["task lists", "- [ ] open\n- [x] done\n  - [ ] nested\n\n* [x] loose\n\n* [ ] two"],
  ["mixed task list", "- [ ] task\n- plain"],
  ["an ordered task list", "1. [ ] task\n2. [x] done"],
  ["tables", "| a | b | c |\n|:--|:-:|--:|\n| **1** | | `x\\|y` |\n| 4 |"],
  ["a quote", "> a\n> b\n>\n> - c\n>\n> > d"],
  ["inline HTML", "H<sub>2</sub>O and a<br>b and <kbd>K</kbd>"],
  ["rules", "***\n\n___\n\n- - -"],
  ["non-Latin and odd spaces", "Über\u00a0alles — 日本語\tTab"],
];

describe("building the document from tokens", () => {
  it.each(SNIPPETS)("gives the nodes the HTML way gives: %s", (_what, text) => {
    expectBothWaysEqual(text);
  });

  it.each(readdirSync(FOLDER).map((name) => [name]))("gives the same document for %s", (name) => {
    const bytes = readFileSync(join(FOLDER, name));
    const utf8 = new TextDecoder("utf-8").decode(bytes);
    const text = utf8.includes("\uFFFD") ? new TextDecoder("latin1").decode(bytes) : utf8;
    expectBothWaysEqual(text.replace(/^\uFEFF/, ""));
  });

  it("gives the same document for snippets mixed, nested in lists and quotes", () => {
    const random = seededRandom(15);
    const wrap = [(t) => t, (t) => t.replace(/^/gm, "> "), (t) => `- ${t.replace(/\n/g, "\n  ")}`];
    for (let round = 0; round < 40; round++) {
      const parts = [];
      for (let i = random.int(1, 6); i > 0; i--)
        parts.push(random.pick(wrap)(random.pick(SNIPPETS)[1]));
      expectBothWaysEqual(parts.join(random.pick(["\n\n", "\n"])));
    }
  });

  it("takes the generated long documents whole, with no HTML parsed", () => {
    newEditor();
    for (const seed of [1, 2, 3]) {
      const text = markdownDocument(64 * 1024, seed);
      expectBothWaysEqual(text);
      const { doc } = withoutHtmlParse(() => parseMarkdownDocument(editor, text));
      expect(doc.childCount).toBeGreaterThan(100);
    }
  });

  it.each([
    ["inline HTML", "H<sub>2</sub>O", "paragraph"],
    // Not one node the HTML way either: kept as source.
    ["an ordered task list", "1. [ ] task", "sourceBlock"],
  ])("hands a block with %s to the HTML way", (_what, text, type) => {
    newEditor();
    expect(() => withoutHtmlParse(() => parseMarkdownDocument(editor, text))).toThrow(
      "parsed through HTML",
    );
    expect(parseMarkdownDocument(editor, text).doc.child(0).type.name).toBe(type);
  });
});
