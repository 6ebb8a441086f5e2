// A Markdown text as an editor document that remembers where each top-level
// block came from. The text is split into top-level blocks by markdown-it's
// line map; each block becomes one editor node, and the text is
//   gap[0] + source[0] + gap[1] + source[1] + ... + tail
// exactly, so an untouched block can be written back as it was read.
// Front matter and HTML blocks (comments, <details>, ...) have no editor
// form that keeps them; they, and any block that does not come out as one
// node, become source blocks.
import { DOMParser as ProseMirrorDOMParser } from "@tiptap/pm/model";
import { blockBuilder } from "./tokenBlocks.js";

const SOURCE_TOKENS = new Set(["html_block"]);

// Offsets where each line starts, and one past the end.
function lineStarts(text) {
  const starts = [0];
  for (let i = text.indexOf("\n"); i !== -1; i = text.indexOf("\n", i + 1)) starts.push(i + 1);
  starts.push(text.length + 1);
  return starts;
}

const isBlankLine = (text, from, to) => /^[ \t]*$/.test(text.slice(from, to));

// The number of lines of YAML front matter at the start of the text, or 0.
function frontMatterLines(text, starts) {
  if (!/^---[ \t]*$/.test(text.slice(0, starts[1] - 1))) return 0;
  for (let line = 1; line < starts.length - 1; line++) {
    const content = text.slice(starts[line], starts[line + 1] - 1);
    if (/^(---|\.\.\.)[ \t]*$/.test(content)) return line + 1;
  }
  return 0;
}

// The markdown-it instance of the Markdown extension, set up once the way
// its own parse sets it up (extensions add plugins and renderer rules).
function preparedMarkdownIt(editor) {
  const parser = editor.storage.markdown.parser;
  if (!parser.kolPrepared) {
    parser.parse("");
    parser.kolPrepared = true;
  }
  return parser.md;
}

// What each extension changes in the rendered HTML before it is read.
function updateDOM(editor, element) {
  for (const extension of editor.extensionManager.extensions) {
    const own = extension.storage?.markdown?.parse?.updateDOM;
    const fallback = defaultUpdateDOM(extension.name);
    (own ?? fallback)?.call({ editor, options: extension.options }, element);
  }
}

// The Markdown extension's own DOM steps for task lists, which our
// extensions from TipTap's packages do not carry in their storage.
function defaultUpdateDOM(name) {
  if (name === "taskList") {
    return (element) => {
      for (const list of element.querySelectorAll(".contains-task-list"))
        list.setAttribute("data-type", "taskList");
    };
  }
  if (name === "taskItem") {
    return (element) => {
      for (const item of element.querySelectorAll(".task-list-item")) {
        const input = item.querySelector("input");
        item.setAttribute("data-type", "taskItem");
        if (input) {
          item.setAttribute("data-checked", String(input.checked));
          input.remove();
        }
      }
    };
  }
  return null;
}

// The top-level blocks: [{ from, to, tokens | null }] as line ranges of the
// text; tokens null for a block kept as source.
function topLevelBlocks(md, text, starts, env) {
  const blocks = [];
  const skip = frontMatterLines(text, starts);
  if (skip > 0) blocks.push({ from: 0, to: skip, tokens: null });
  const rest = skip > 0 ? text.slice(starts[skip]) : text;
  const tokens = md.parse(rest, env);
  for (let i = 0; i < tokens.length; i++) {
    const token = tokens[i];
    if (token.level !== 0 || !token.map) continue;
    let end = i;
    if (token.nesting === 1) {
      while (!(tokens[end].level === 0 && tokens[end].nesting === -1)) end++;
    }
    const from = token.map[0] + skip;
    let to = Math.max(token.map[1] + skip, from + 1);
    // A block's map may reach over the blank lines after it; they belong to
    // the gap.
    while (to - 1 > from && isBlankLine(text, starts[to - 1], starts[to] - 1)) to--;
    const kept = SOURCE_TOKENS.has(token.type) ? null : tokens.slice(i, end + 1);
    blocks.push({ from, to, tokens: kept });
    i = end;
  }
  return blocks;
}

// The nodes of `blocks` through markdown-it's HTML, parsed and read by
// ProseMirror's DOM parser: for the blocks the token builder does not take.
function nodesFromHtml(editor, md, blocks, env) {
  // One DOM for all blocks, so the extensions' DOM steps run once.
  const html = blocks
    .map((block) => `<div>${md.renderer.render(block.tokens, md.options, env)}</div>`)
    .join("");
  const body = new window.DOMParser().parseFromString(`<body>${html}</body>`, "text/html").body;
  updateDOM(editor, body);
  const domParser = ProseMirrorDOMParser.fromSchema(editor.schema);
  const nodes = Array.from(body.children, (element) => {
    const parsed = domParser.parse(element);
    return parsed.childCount === 1 ? parsed.firstChild : null;
  });
  // The walk above gave every parsed node a JS wrapper, and the parsed
  // document lives until the collector has taken them all, which it is in no
  // hurry to do as it does not see the document's native memory. Emptied,
  // the document goes now and the wrappers hold only their own node.
  body.replaceChildren();
  return nodes;
}

const builders = new WeakMap();
function builderOf(editor) {
  if (!builders.has(editor)) builders.set(editor, blockBuilder(editor));
  return builders.get(editor);
}

/**
 * Parses `text` into { doc, sources, gaps, tail, env }: doc's children align
 * with sources (each block's text) and gaps (the text before it). Each block
 * is built from its tokens, or (`fromTokens` false, or a token the builder
 * does not know) through its HTML.
 */
export function parseMarkdownDocument(editor, text, { fromTokens = true } = {}) {
  const md = preparedMarkdownIt(editor);
  const schema = editor.schema;
  const starts = lineStarts(text);
  const env = {};
  const blocks = topLevelBlocks(md, text, starts, env);

  const build = fromTokens ? builderOf(editor) : null;
  const built = blocks.map((block) => (block.tokens && build ? build(block.tokens) : null));
  const rest = blocks.filter((block, index) => block.tokens && built[index] === null);
  if (rest.length > 0) {
    const fromHtml = nodesFromHtml(editor, md, rest, env);
    let next = 0;
    blocks.forEach((block, index) => {
      if (block.tokens && built[index] === null) built[index] = fromHtml[next++];
    });
  }

  const nodes = [];
  const sources = [];
  const gaps = [];
  let offset = 0;
  blocks.forEach((block, index) => {
    const from = starts[block.from];
    const to = Math.min(starts[block.to] - 1, text.length);
    const source = text.slice(from, to);
    nodes.push(built[index] ?? sourceBlock(schema, source));
    sources.push(source);
    gaps.push(text.slice(offset, from));
    offset = to;
  });
  if (nodes.length === 0) {
    nodes.push(schema.nodes.paragraph.create());
    sources.push("");
    gaps.push("");
  }
  const doc = schema.topNodeType.create(null, nodes);
  return { doc, sources, gaps, tail: text.slice(offset), env };
}

export function sourceBlock(schema, source) {
  return schema.nodes.sourceBlock.create(null, source === "" ? null : schema.text(source));
}
