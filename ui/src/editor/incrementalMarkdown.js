// The editor's Markdown, produced block by block, keeping what the user did
// not touch.
//
// A document read from a text remembers each top-level block's source and
// the text before it (see markdownDocument.js). ProseMirror documents are
// persistent: a transaction keeps every top-level node it did not touch, so
// a node that is still the one read from the text is written back as its
// source, byte for byte. Only a block the user changed takes the editor's
// form: the Markdown extension's serializer run on that block alone. The text
// is then
//   for each block: the text before it + its source or its editor form
// followed by the text after the last block. An edited block keeps the text
// before the block it replaced; a new block gets one blank line.
//
// Each piece is cached by node, so a keystroke serialises one block and
// joins the pieces again; the join goes by runs of blocks, so it is a
// concatenation of a few hundred strings.
import { parseMarkdownDocument, sourceBlock } from "./markdownDocument.js";

const CHUNK_SIZE = 64;
const BLANK_LINE = "\n\n";

// Markers to tell adjacent lists of one type apart: Markdown reads two lists
// with the same marker as one list.
const LIST_MARKERS = {
  bulletList: ["-", "*", "+"],
  taskList: ["-", "*", "+"],
  orderedList: [".", ")"],
};

function listMarker(type, body) {
  if (type === "orderedList") return /^ *\d+([.)])/.exec(body)?.[1] ?? null;
  return /^ *([-*+])/.exec(body)?.[1] ?? null;
}

function withMarker(type, body, marker) {
  if (type === "orderedList") return body.replace(/^( *\d+)[.)]/gm, `$1${marker}`);
  return body.replace(/^[-*+](?= |$)/gm, marker);
}

// The extension does not export its serializer state class. Its serializer
// builds one state per call and hands it to every node serializer, so one
// call with a probe node reveals the class and the options it is built with.
function stateFactory(serializer) {
  try {
    const nodes = serializer.nodes;
    const marks = serializer.marks;
    const probeType = "\u0000incrementalMarkdownProbe";
    let captured = null;
    const probe = Object.create(serializer, {
      nodes: { value: { ...nodes, [probeType]: (state) => (captured = state) } },
      marks: { value: marks },
    });
    probe.serialize({ forEach: (visit) => visit({ type: { name: probeType } }, 0, 0) });
    if (typeof captured?.renderContent !== "function") return null;
    const State = captured.constructor;
    const options = captured.options;
    return () => new State(nodes, marks, { ...options });
  } catch {
    return null;
  }
}

/** The editor form of one top-level block, as the serializer writes it alone. */
export function blockFormOf(editor) {
  const serializer = editor.storage.markdown.serializer;
  const createState = stateFactory(serializer);
  const schema = editor.schema;
  return (node) => {
    const doc = schema.topNodeType.create(null, node);
    if (!createState) return serializer.serialize(doc);
    const state = createState();
    state.renderContent(doc);
    return state.out;
  };
}

// Replaces `removed` items of `array` at `from` by `items`, in place when the
// items are few enough to be passed as arguments.
function replaceRange(array, from, removed, items) {
  if (items.length < 4096) {
    array.splice(from, removed, ...items);
    return array;
  }
  return array.slice(0, from).concat(items, array.slice(from + removed));
}

const isBlank = (text) => !/\S/.test(text);

/**
 * The Markdown of one editor's documents. `load(text)` gives the document to
 * show for a text; `serialize(doc)` the text of that document or of any one
 * an edit led to; `adopt(node, source)` makes a new node stand for a source.
 */
export function createIncrementalMarkdown(editor) {
  const formOfBlock = blockFormOf(editor);
  // node -> its source text, for nodes read from the text.
  const sources = new WeakMap();
  // node -> its editor form.
  const forms = new WeakMap();

  // Aligned with the children of the document serialised last: the node,
  // the text before it (null: none of its own), the block read from the text
  // whose place it took (an undo brings back an equal node, not the same
  // one) and its piece.
  let nodes = [];
  let gaps = [];
  let origins = [];
  let pieces = [];
  let tail = "";
  // Runs of consecutive blocks: sizes[c] blocks, texts[c] their joined
  // pieces, or null when they are to be joined again.
  let sizes = [];
  let texts = [];
  let lastDoc = null;
  let lastText = "";

  function formOf(node) {
    let form = forms.get(node);
    if (form === undefined) {
      form = formOfBlock(node);
      forms.set(node, form);
    }
    return form;
  }

  function bodyOf(index) {
    const node = nodes[index];
    let source = sources.get(node);
    const origin = origins[index];
    if (source === undefined && origin && origin.eq(node)) {
      source = sources.get(origin);
      sources.set(node, source);
    }
    if (source !== undefined) return source;
    let body = formOf(node);
    const markers = LIST_MARKERS[node.type.name];
    if (markers) {
      const taken = [index - 1, index + 1]
        .filter((i) => i >= 0 && i < nodes.length && nodes[i].type === node.type)
        .map((i) => listMarker(node.type.name, sources.get(nodes[i]) ?? formOf(nodes[i])));
      const marker = markers.find((m) => !taken.includes(m));
      if (marker && listMarker(node.type.name, body) !== marker) {
        body = withMarker(node.type.name, body, marker);
      }
    }
    return body;
  }

  function pieceAt(index) {
    const body = bodyOf(index);
    let gap = gaps[index];
    const own = sources.has(nodes[index]);
    // An empty block of the editor's own (the paragraph it appends at the
    // end) has no Markdown; it adds nothing.
    if (!own && body === "" && (gap === null || isBlank(gap))) return "";
    if (gap === null) gap = index === 0 ? "" : BLANK_LINE;
    else if (index > 0 && !gap.startsWith("\n")) gap = BLANK_LINE + gap;
    return gap + body;
  }

  function runAt(index) {
    let c = 0;
    let start = 0;
    while (c < sizes.length - 1 && start + sizes[c] <= index) start += sizes[c++];
    return { c, start };
  }

  function spliceRuns(from, removed, added) {
    if (sizes.length === 0) {
      sizes = [0];
      texts = [null];
    }
    const { c, start } = runAt(from);
    let left = removed;
    for (let r = c, offset = from - start; left > 0; r++, offset = 0) {
      const take = Math.min(left, sizes[r] - offset);
      sizes[r] -= take;
      texts[r] = null;
      left -= take;
    }
    sizes[c] += added;
    texts[c] = null;
    // Keep runs near their usual size: split long ones, merge short ones.
    const newSizes = [];
    const newTexts = [];
    for (let r = 0; r < sizes.length; r++) {
      const size = sizes[r];
      const last = newSizes.length - 1;
      if (size === 0) continue;
      if (size > 2 * CHUNK_SIZE) {
        for (let rest = size; rest > 0; rest -= CHUNK_SIZE) {
          newSizes.push(Math.min(rest, CHUNK_SIZE));
          newTexts.push(null);
        }
      } else if (last >= 0 && newSizes[last] + size <= CHUNK_SIZE / 2) {
        newSizes[last] += size;
        newTexts[last] = null;
      } else {
        newSizes.push(size);
        newTexts.push(texts[r]);
      }
    }
    sizes = newSizes;
    texts = newTexts;
  }

  function touchRuns(from, to) {
    if (from >= to) return;
    let { c, start } = runAt(from);
    for (; c < sizes.length && start < to; start += sizes[c++]) texts[c] = null;
  }

  function joinRuns() {
    let text = "";
    let start = 0;
    for (let c = 0; c < sizes.length; c++) {
      if (texts[c] === null) texts[c] = pieces.slice(start, start + sizes[c]).join("");
      text += texts[c];
      start += sizes[c];
    }
    return text + tail;
  }

  function update(doc) {
    const children = doc.children;
    const n = children.length;
    const m = nodes.length;
    let same = 0;
    while (same < n && same < m && children[same] === nodes[same]) same++;
    let kept = 0;
    while (kept < n - same && kept < m - same && children[n - 1 - kept] === nodes[m - 1 - kept]) {
      kept++;
    }
    const removed = m - kept - same;
    const added = n - kept - same;
    // Edited blocks keep the text before the blocks they replace; what of a
    // removed block's text before it is more than blank lines (reference
    // definitions) moves on to the block after.
    const oldGaps = gaps.slice(same, same + removed);
    const newGaps = [];
    const newOrigins = [];
    for (let k = 0; k < added; k++) {
      newGaps.push(k < removed ? oldGaps[k] : null);
      const old = nodes[same + k];
      newOrigins.push(k < removed ? (sources.has(old) ? old : origins[same + k]) : null);
    }
    const carried = oldGaps
      .slice(added)
      .filter((gap) => gap !== null && !isBlank(gap))
      .map((gap) => gap.replace(/\s+$/, ""))
      .join("");
    nodes = replaceRange(nodes, same, removed, children.slice(same, same + added));
    gaps = replaceRange(gaps, same, removed, newGaps);
    origins = replaceRange(origins, same, removed, newOrigins);
    pieces = replaceRange(pieces, same, removed, new Array(added).fill(""));
    spliceRuns(same, removed, added);
    const next = same + added;
    if (carried) {
      if (next < n) gaps[next] = carried + (gaps[next] ?? BLANK_LINE);
      else tail = carried + (tail.startsWith("\n") ? tail : "\n" + tail);
    }
    // The blocks beside the change may take another list marker or gap.
    const from = Math.max(0, same - 1);
    const to = Math.min(n, next + 1);
    for (let i = from; i < to; i++) pieces[i] = pieceAt(i);
    touchRuns(from, to);
  }

  function serialize(doc) {
    if (doc === lastDoc) return lastText;
    update(doc);
    lastDoc = doc;
    lastText = joinRuns();
    return lastText;
  }

  // Starts over with the document read from `text`: nothing is serialised,
  // every block is its source.
  function load(text) {
    const parsed = parseMarkdownDocument(editor, text);
    const { doc } = parsed;
    nodes = doc.children.slice();
    gaps = parsed.gaps;
    origins = new Array(nodes.length).fill(null);
    parsed.sources.forEach((source, i) => sources.set(nodes[i], source));
    pieces = nodes.map((_, i) => gaps[i] + parsed.sources[i]);
    tail = parsed.tail;
    sizes = [];
    texts = [];
    spliceRuns(0, 0, nodes.length);
    lastDoc = doc;
    lastText = text;
    pending = { env: parsed.env, unchecked: new Set(doc.children) };
    return doc;
  }

  function adopt(node, source) {
    sources.set(node, source);
  }

  function sourceOf(node) {
    return sources.get(node);
  }

  // The safety net: the blocks of the loaded document whose editor form
  // markdown-it reads differently from their source. A block is checked only
  // when it is about to be seen or reached by the selection or an edit;
  // most blocks of a long document never are.
  let pending = null;
  const md = () => editor.storage.markdown.parser.md;
  function meaningOf(text, env) {
    return normaliseHtml(md().render(text, { references: env.references ?? {} }));
  }
  function changesMeaning(node, env) {
    const source = sources.get(node);
    if (source === undefined || node.type.name === "sourceBlock") return false;
    // Not cached: most blocks are never edited, and their forms would
    // double the document in memory. A form that is its source read back
    // means what the source means; only the others are rendered.
    const form = formOfBlock(node);
    return form !== source && meaningOf(source, env) !== meaningOf(form, env);
  }
  // Of `blocks`, those not checked yet whose editor form would change what
  // they mean; each is checked once.
  function check(blocks) {
    const found = [];
    if (pending === null) return found;
    for (const node of blocks) {
      if (pending.unchecked.delete(node) && changesMeaning(node, pending.env)) found.push(node);
    }
    if (pending.unchecked.size === 0) pending = null;
    return found;
  }

  return {
    load,
    serialize,
    adopt,
    sourceOf,
    check,
    isChecking: () => pending !== null,
    sourceBlockFor: (source) => sourceBlock(editor.schema, source),
  };
}

const BLOCK_TAG =
  / ?(<\/?(?:p|li|ul|ol|h[1-6]|blockquote|table|thead|tbody|tr|th|td|hr|pre|div)\b[^>]*>) ?/g;

// markdown-it's HTML with the whitespace that does not change what it shows
// made equal: runs of white space outside pre elements, and around block tags.
export function normaliseHtml(html) {
  return html
    .split(/(<pre[\s\S]*?<\/pre>)/)
    .map((part, i) => (i % 2 ? part : part.replace(/\s+/g, " ").replace(BLOCK_TAG, "$1")))
    .join("")
    .trim();
}
