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
// - emphasis marks pushed for trimming and not yet popped. The trimming
//   looks at the top one after every node it renders; one without an end, or
//   starting at offset 0, stays for good and shields those beneath it. One
//   with both (an emphasis run right after another at the end of a block, as
//   in "*a***b**") is trimmed during the next block, across the boundary:
//   such a block is serialised together with the blocks after it, in one
//   state, until no trim is pending.
// A top-level type not known here makes the whole document go through the
// extension's own serializer instead.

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

// The Markdown of blocks `index`, `index` + 1, ... as the whole-document
// serializer writes them at this place: as few blocks as leave no trim
// pending for the next one, or all up to the end of the document. Gives
// { piece, count, open } (open: a trim is still pending at the end), or null
// when the blocks cannot be had this way.
function renderSegment(createState, doc, index, closed, lead) {
  const children = doc.children;
  const state = createState();
  state.out = lead;
  state.closed = closed;
  for (let i = index; i < children.length; i++) {
    const node = children[i];
    if (!BLOCK_TYPES.has(node.type.name)) return null;
    state.render(node, doc, i);
    const closedCleanly =
      state.closed === node &&
      state.delim === "" &&
      !state.inTightList &&
      state.inAutolink === undefined &&
      !state.inTable &&
      state.out.startsWith(lead);
    if (!closedCleanly) return null;
    // Only the top entry is ever trimmed, and only with a start and an end:
    // one that lacks either stays, and so does everything beneath it.
    const top = state.inlines[state.inlines.length - 1];
    const settled = !(top?.start && top?.end);
    if (settled || i === children.length - 1) {
      return { piece: state.out.slice(lead.length), count: i - index + 1, open: !settled };
    }
  }
  return null;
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
  // node -> { key, piece } for a block serialised alone in context `key`;
  // piece is null when the block needs the blocks after it.
  const cache = new WeakMap();

  // Aligned with the children of the document serialised last: the block,
  // its piece, the context key it was written with, the stand-in for the
  // text before it, the number of adjacent ordered lists right before it,
  // and whether its text is part of the piece of a block before it (its own
  // piece is then empty).
  let nodes = [];
  let pieces = [];
  let keys = [];
  let leads = [];
  let runs = [];
  let joined = [];
  let fallbacks = 0; // blocks without a piece
  let openStart = -1; // first block of a last segment with a trim pending
  // Runs of consecutive blocks: sizes[c] blocks, texts[c] their joined
  // pieces, or null when they are to be joined again.
  let sizes = [];
  let texts = [];
  let lastDoc = null;
  let lastText = "";

  // Serialises the blocks from `index` on in the given context: a cached
  // piece of one block, or a fresh segment.
  function segmentAt(doc, index, lead, run) {
    const node = doc.children[index];
    const closed = index === 0 ? null : doc.children[index - 1];
    const key = contextKey(lead, closed, node, run);
    const entry = cache.get(node);
    if (entry?.key === key && entry.piece !== null) {
      return { key, piece: entry.piece, count: 1, open: false };
    }
    const segment = renderSegment(createState, doc, index, closed, lead);
    const alone = segment !== null && segment.count === 1 && !segment.open;
    cache.set(node, { key, piece: alone ? segment.piece : null });
    return segment && { key, ...segment };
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
    // A change inside a segment, or right after one still pending, starts
    // at the segment's first block.
    while (same > 0 && same < m && joined[same]) same--;
    if (openStart >= 0 && same > openStart) same = openStart;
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
    joined = replaceRange(joined, same, removed, blank(false));
    spliceRuns(same, removed, added);
    if (openStart >= same + removed) openStart += added - removed;

    // Serialise the new blocks, then the unchanged ones after them for as
    // long as what the serializer carries into them differs from before.
    let lead = "";
    let run = 0;
    if (same > 0) {
      let start = same - 1;
      while (joined[start]) start--;
      lead = leadAfter(leads[start], pieces[start] ?? "");
      run = runs[same - 1];
      run = nextRun(nodes[same - 1], run);
    }
    let i = same;
    while (i < n) {
      if (i >= same + added && !joined[i]) {
        const closed = i === 0 ? null : nodes[i - 1];
        if (keys[i] === contextKey(lead, closed, nodes[i], run)) break;
      }
      const segment = segmentAt(doc, i, lead, run);
      const count = segment?.count ?? 1;
      for (let j = i; j < i + count; j++) {
        if (pieces[j] === null) fallbacks--;
        pieces[j] = j === i ? (segment?.piece ?? null) : "";
        if (pieces[j] === null) fallbacks++;
        keys[j] = j === i ? (segment?.key ?? "") : "";
        leads[j] = lead;
        runs[j] = run;
        joined[j] = j > i;
        run = nextRun(nodes[j], run);
      }
      lead = leadAfter(lead, segment?.piece ?? "");
      if (i + count === n) openStart = segment?.open ? i : -1;
      i += count;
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
    while (warming.index < children.length) {
      if (timeLeft() <= 0) return false;
      const segment = segmentAt(doc, warming.index, warming.lead, warming.run);
      const count = segment?.count ?? 1;
      for (let j = warming.index; j < warming.index + count; j++) {
        warming.run = nextRun(children[j], warming.run);
      }
      warming.lead = leadAfter(warming.lead, segment?.piece ?? "");
      warming.index += count;
    }
    warming = null;
    return true;
  }

  return { serialize, warm };
}
