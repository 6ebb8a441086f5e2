// The rich-text view's extensions: StarterKit and the Markdown extension,
// what the Markdown extension can read and write beyond StarterKit (images,
// tables, task lists), and our own mends of the upstream Markdown forms.
import StarterKit from "@tiptap/starter-kit";
import { Extension, getHTMLFromFragment } from "@tiptap/core";
import { Fragment } from "@tiptap/pm/model";
import { Markdown } from "tiptap-markdown";
import Image from "@tiptap/extension-image";
import { Table, TableCell, TableHeader, TableRow } from "@tiptap/extension-table";
import { TaskItem, TaskList } from "@tiptap/extension-list";
import CodeBlock from "@tiptap/extension-code-block";
import Code from "@tiptap/extension-code";
import Text from "@tiptap/extension-text";
import { SourceBlock } from "./sourceBlock.js";

// The fence must be longer than any backtick run that starts a line inside,
// or that line would close the block early.
function fenceFor(text, info) {
  let longest = 0;
  for (const match of text.matchAll(/^ {0,3}(`{3,}|~{3,})/gm)) {
    if (match[1][0] === "`") longest = Math.max(longest, match[1].length);
  }
  // An info string holding a backtick cannot follow a backtick fence.
  if (info.includes("`")) {
    let tildes = 0;
    for (const match of text.matchAll(/^ {0,3}(~{3,})/gm))
      tildes = Math.max(tildes, match[1].length);
    return "~".repeat(Math.max(3, tildes + 1));
  }
  return "`".repeat(Math.max(3, longest + 1));
}

// markdown-it names the language by the info string's first word only; the
// whole info string travels in data-info so an edited block keeps it.
function keepFenceInfo(md) {
  if (md.kolFenceInfo) return;
  md.kolFenceInfo = true;
  const fence = md.renderer.rules.fence;
  md.renderer.rules.fence = (tokens, index, options, env, self) => {
    const html = fence(tokens, index, options, env, self);
    const info = tokens[index].info.trim();
    if (!info) return html;
    return html.replace("<code", `<code data-info="${md.utils.escapeHtml(info)}"`);
  };
}

const FencedCodeBlock = CodeBlock.extend({
  addAttributes() {
    const parent = this.parent?.() ?? {};
    return {
      ...parent,
      language: {
        ...parent.language,
        parseHTML: (element) =>
          element.firstElementChild?.getAttribute("data-info") ??
          parent.language?.parseHTML?.(element) ??
          null,
      },
    };
  },
  addStorage() {
    return {
      ...this.parent?.(),
      markdown: {
        serialize(state, node) {
          const text = node.textContent;
          const info = node.attrs.language || "";
          const fence = fenceFor(text, info);
          state.write(fence + info + "\n");
          state.text(text, false);
          state.ensureNewLine();
          state.write(fence);
          state.closeBlock(node);
        },
        parse: {
          setup(md) {
            md.set({ langPrefix: "language-" });
            keepFenceInfo(md);
          },
          // The code's last line break is the fence's, not the code's. Trimmed
          // in place: writing the whole document's HTML back costs a reparse.
          updateDOM(element) {
            for (const code of element.querySelectorAll("pre > code")) {
              const last = code.lastChild;
              if (last?.nodeType === 3 && last.data.endsWith("\n"))
                last.data = last.data.slice(0, -1);
            }
          },
        },
      },
    };
  },
});

// Table cells keep their column's alignment ("|:-:|"), which GFM writes in
// the delimiter row and markdown-it shows as text-align.
const alignment = {
  align: {
    default: null,
    parseHTML: (element) => element.style.textAlign || null,
    renderHTML: (attributes) =>
      attributes.align ? { style: `text-align: ${attributes.align}` } : {},
  },
};
const AlignedTableHeader = TableHeader.extend({
  addAttributes() {
    return { ...this.parent?.(), ...alignment };
  },
});
const AlignedTableCell = TableCell.extend({
  addAttributes() {
    return { ...this.parent?.(), ...alignment };
  },
});

const DELIMITERS = { left: ":---", center: ":---:", right: "---:" };

// A pipe in a cell, also inside inline code, ends the cell unless escaped.
const escapePipes = (text) =>
  text.replace(/(\\*)\|/g, (match, slashes) => (slashes.length % 2 ? match : `${slashes}\\|`));

// GFM can hold a table whose first row is its header and whose cells hold one
// paragraph each and span nothing; any other is written as HTML.
function isMarkdownTable(table) {
  let plain = true;
  table.forEach((row, _, r) =>
    row.forEach((cell) => {
      const header = cell.type.name === "tableHeader";
      if (header !== (r === 0) || cell.attrs.colspan > 1 || cell.attrs.rowspan > 1) plain = false;
      if (cell.childCount !== 1 || cell.firstChild.type.name !== "paragraph") plain = false;
    }),
  );
  return plain;
}

const MarkdownTable = Table.extend({
  addStorage() {
    return {
      ...this.parent?.(),
      markdown: {
        serialize(state, node) {
          if (!isMarkdownTable(node)) {
            state.write(getHTMLFromFragment(Fragment.from(node), node.type.schema));
            state.closeBlock(node);
            return;
          }
          // Each cell in a state of its own: the emphasis trimming works on
          // offsets into the text written so far.
          const cellMarkdown = (cell) => {
            const cellState = new state.constructor(state.nodes, state.marks, state.options);
            cellState.inTable = true; // hard breaks as <br>
            cellState.renderInline(cell.firstChild);
            return escapePipes(cellState.out.replace(/\n/g, " "));
          };
          node.forEach((row, _, r) => {
            const cells = [];
            row.forEach((cell) => cells.push(cellMarkdown(cell)));
            if (r > 0) state.ensureNewLine();
            state.write(`| ${cells.join(" | ")} |`);
            if (r === 0) {
              const delimiters = [];
              row.forEach((cell) => delimiters.push(DELIMITERS[cell.attrs.align] ?? "---"));
              state.ensureNewLine();
              state.write(`| ${delimiters.join(" | ")} |`);
            }
          });
          state.closeBlock(node);
        },
        parse: {},
      },
    };
  },
});

// Inline code may sit inside a link (and other marks): `[\`f()\`](/api)`.
const LinkableCode = Code.extend({ excludes: "" });

// The serializer escapes Markdown syntax but not entities: "&amp;" typed as
// text would be read back as "&". Escaping "&" before an entity keeps it.
const EntitySafeText = Text.extend({
  addStorage() {
    return {
      ...this.parent?.(),
      markdown: {
        serialize(state, node) {
          const entities = /&(?=#?[0-9A-Za-z]+;)/.test(node.text);
          const text = node.text
            .replace(/&(?=#?[0-9A-Za-z]+;)/g, "\u0000")
            .replace(/</g, "&lt;")
            .replace(/>/g, "&gt;");
          const from = state.out.length;
          state.text(text);
          // The stand-in goes through the escaper untouched, then becomes "\&".
          if (entities) {
            state.out = state.out.slice(0, from) + state.out.slice(from).replace(/\u0000/g, "\\&");
          }
        },
        parse: {},
      },
    };
  },
});

// Task lists are tight or loose as they were read, like the other lists
// (the Markdown extension gives the attribute to bullet and ordered lists).
const TightTaskLists = Extension.create({
  name: "tightTaskLists",
  addGlobalAttributes() {
    return [
      {
        types: ["taskList"],
        attributes: {
          tight: {
            default: true,
            parseHTML: (element) =>
              element.getAttribute("data-tight") === "true" || !element.querySelector("p"),
            renderHTML: (attributes) => ({ "data-tight": attributes.tight ? "true" : null }),
          },
        },
      },
    ];
  },
});

// The link member keeps only web and mail addresses, so "<irc://host/x>" lost
// its link. Markdown itself refuses only these schemes.
const REFUSED_SCHEMES = /^(javascript|vbscript|file|data):/i;
const isAllowedUri = (url, { defaultValidate }) =>
  defaultValidate(url) || (/^[a-z][a-z0-9+.-]*:/i.test(url) && !REFUSED_SCHEMES.test(url));

export function editorExtensions() {
  return [
    StarterKit.configure({ codeBlock: false, code: false, text: false, link: { isAllowedUri } }),
    Markdown,
    FencedCodeBlock,
    LinkableCode,
    EntitySafeText,
    Image.configure({ inline: true }),
    MarkdownTable,
    TableRow,
    AlignedTableHeader,
    AlignedTableCell,
    TaskList,
    TaskItem.configure({ nested: true }),
    TightTaskLists,
    SourceBlock,
  ];
}
