// The editor's Markdown, produced block by block.
//
// The Markdown extension serialises the whole document on every call, and the
// way it trims whitespace around emphasis rescans the whole text written so
// far for each mark, so one call on a 2 MB document takes minutes. Here each
// top-level block is serialised on its own, by the extension's own serializer
// state, and the pieces are joined. ProseMirror documents are persistent: a
// transaction keeps every top-level node it did not touch, so a keystroke
// serialises one block again and reuses all others.
//
// What the serializer carries from one top-level block into the next, and
// how a block's own state is primed with it:
// - the previous block stays "closed" until the next one writes: that write
//   first emits the separating blank line, two of them for a list right
//   after a list of the same type. The previous node is set as `closed`.
// - the separator adds a line break only when the text so far does not end
//   in one, and the emphasis trimming skips a mark at offset 0 (only at the
//   very start of the text). A one-character stand-in for the text so far
//   ("", "\n" or "x") reproduces both.
// - an ordered list's delimiter alternates between "." and ")" over a run of
//   adjacent ordered lists; the state gets the real document and index, and
//   the run's parity is part of the cache key.
// - emphasis marks pushed for trimming and never popped. One left without an
//   end is never touched again; one left with an end would be trimmed during
//   the next block, across the boundary. Such a block, and any top-level
//   type not known here, makes the whole document go through the
//   extension's own serializer instead.

const BLOCK_TYPES = new Set([
  "paragraph",
  "heading",
  "blockquote",
  "codeBlock",
  "bulletList",
  "orderedList",
  "horizontalRule",
]);

const ORDERED_LIST = "orderedList";

// Joined pieces are kept per run of blocks, so a change joins one run again
// and the whole text is a concatenation of a few hundred strings.
const CHUNK_SIZE = 64;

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
    if (
      typeof captured?.render !== "function" ||
      !Array.isArray(captured.inlines) ||
      captured.out !== "" ||
      captured.closed !== null
    ) {
      return null;
    }
    const State = captured.constructor;
    const options = captured.options;
    return () => new State(nodes, marks, { ...options });
  } catch {
    return null;
  }
}

// What the text written before a block looks like to the serializer.
function leadAfter(lead, piece) {
  if (piece === "") return lead;
  return piece.endsWith("\n") ? "\n" : "x";
}

function contextKey(lead, closed, node, run) {
  const parity = node.type.name === ORDERED_LIST ? run % 2 : "";
  return `${lead}|${closed ? closed.type.name : ""}|${parity}`;
}

// The block's Markdown as the whole-document serializer writes it at this
// place, or null when that cannot be had from the block alone.
function renderBlock(createState, doc, index, node, closed, lead) {
  if (!BLOCK_TYPES.has(node.type.name)) return null;
  const state = createState();
  state.out = lead;
  state.closed = closed;
  state.render(node, doc, index);
  const clean =
    state.closed === node &&
    state.delim === "" &&
    !state.inTightList &&
    state.inAutolink === undefined &&
    !state.inTable &&
    state.out.startsWith(lead) &&
    state.inlines.every((entry) => entry.end === undefined);
  return clean ? state.out.slice(lead.length) : null;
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

function nextRun(node, run) {
  return node.type.name === ORDERED_LIST ? run + 1 : 0;
}

// Creates the serializer for one editor. `serialize(doc)` returns exactly what
// the Markdown extension's `getMarkdown` returns for `doc`.
export function createIncrementalMarkdown(editor) {
  const serializer = editor.storage.markdown.serializer;
  const createState = stateFactory(serializer);
  // node -> { key, piece }; piece is null for a block that needs the full path.
  const cache = new WeakMap();

  // Aligned with the children of the document serialised last: the block,
  // its piece, the context key it was written with, the stand-in for the
  // text before it and the number of adjacent ordered lists right before it.
  let nodes = [];
  let pieces = [];
  let keys = [];
  let leads = [];
  let runs = [];
  let fallbacks = 0; // pieces that are null
  // Runs of consecutive blocks: sizes[c] blocks, texts[c] their joined
  // pieces, or null when they are to be joined again.
  let sizes = [];
  let texts = [];
  let lastDoc = null;
  let lastText = "";

  function pieceFor(doc, index, node, closed, lead, key) {
    let entry = cache.get(node);
    if (!entry || entry.key !== key) {
      entry = { key, piece: renderBlock(createState, doc, index, node, closed, lead) };
      cache.set(node, entry);
    }
    return entry.piece;
  }

  // The run that holds block `index`, or the last run; and where it starts.
  function runAt(index) {
    let c = 0;
    let start = 0;
    while (c < sizes.length - 1 && start + sizes[c] <= index) start += sizes[c++];
    return { c, start };
  }

  // Replaces the blocks [from, from + removed) by `added` blocks in the runs.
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

  // Marks the runs holding blocks [from, to) as to be joined again.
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
    return text;
  }

  function update(doc) {
    const children = doc.children;
    const n = children.length;
    const m = nodes.length;
    let same = 0;
    while (same < n && same < m && children[same] === nodes[same]) same++;
    let tail = 0;
    while (tail < n - same && tail < m - same && children[n - 1 - tail] === nodes[m - 1 - tail]) {
      tail++;
    }
    const removed = m - tail - same;
    const added = n - tail - same;
    for (let i = same; i < same + removed; i++) if (pieces[i] === null) fallbacks--;
    const blank = (value) => new Array(added).fill(value);
    nodes = replaceRange(nodes, same, removed, children.slice(same, same + added));
    pieces = replaceRange(pieces, same, removed, blank(""));
    keys = replaceRange(keys, same, removed, blank(""));
    leads = replaceRange(leads, same, removed, blank(""));
    runs = replaceRange(runs, same, removed, blank(0));
    spliceRuns(same, removed, added);

    // Serialise the new blocks, then the unchanged ones after them for as
    // long as what the serializer carries into them differs from before.
    let lead = same === 0 ? "" : leadAfter(leads[same - 1], pieces[same - 1] ?? "");
    let run = same === 0 ? 0 : nextRun(nodes[same - 1], runs[same - 1]);
    let i = same;
    for (; i < n; i++) {
      const node = nodes[i];
      const closed = i === 0 ? null : nodes[i - 1];
      const key = contextKey(lead, closed, node, run);
      if (i >= same + added && keys[i] === key) break;
      const piece = pieceFor(doc, i, node, closed, lead, key);
      if (pieces[i] === null) fallbacks--;
      if (piece === null) fallbacks++;
      pieces[i] = piece;
      keys[i] = key;
      leads[i] = lead;
      runs[i] = run;
      lead = leadAfter(lead, piece ?? "");
      run = nextRun(node, run);
    }
    touchRuns(same + added, i);
  }

  function serialize(doc) {
    if (!createState) return serializer.serialize(doc);
    if (doc === lastDoc) return lastText;
    update(doc);
    lastDoc = doc;
    lastText = fallbacks > 0 ? serializer.serialize(doc) : joinRuns();
    return lastText;
  }

  // Serialises the blocks of `doc` into the cache ahead of the first call,
  // block by block while `timeLeft()` is positive, so that the first edit of
  // a large document serialises one block too. True when nothing is left.
  let warming = null;
  function warm(doc, timeLeft) {
    if (!createState || lastDoc !== null) return true;
    if (warming?.doc !== doc) warming = { doc, index: 0, lead: "", run: 0 };
    const children = doc.children;
    for (; warming.index < children.length; warming.index++) {
      if (timeLeft() <= 0) return false;
      const i = warming.index;
      const node = children[i];
      const closed = i === 0 ? null : children[i - 1];
      const key = contextKey(warming.lead, closed, node, warming.run);
      const piece = pieceFor(doc, i, node, closed, warming.lead, key);
      warming.lead = leadAfter(warming.lead, piece ?? "");
      warming.run = nextRun(node, warming.run);
    }
    warming = null;
    return true;
  }

  return { serialize, warm };
}
