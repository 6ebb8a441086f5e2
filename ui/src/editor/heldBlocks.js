// Holding blocks as source: a block whose editor form would change what it
// means is replaced by a source block of its text. The replacement writes
// the same text, so the document's Markdown does not change.
import { Plugin, PluginKey } from "@tiptap/pm/state";
import { ReplaceStep } from "@tiptap/pm/transform";

const key = new PluginKey("heldBlocks");

/** True for the transaction that holds blocks as source: it changes no text. */
export function holdsBlocks(transaction) {
  return transaction.getMeta(key) === true;
}

/** Replaces each of `nodes` (top-level blocks) by a source block of its source. */
export function holdAsSource(editor, markdown, nodes) {
  if (nodes.length === 0 || editor.isDestroyed) return;
  // A key or a click may have moved the DOM's selection before the view has read it (Ctrl+End
  // scrolls, and the scroll's check lands here first); read it now, or this transaction would
  // put the caret back where the view last saw it.
  editor.view.domObserver.forceFlush(true);
  const held = new Set(nodes);
  const { state } = editor;
  const tr = state.tr;
  let pos = 0;
  state.doc.forEach((node) => {
    if (held.has(node)) {
      const source = markdown.sourceOf(node);
      const block = markdown.sourceBlockFor(source);
      markdown.adopt(block, source);
      const at = tr.mapping.map(pos);
      tr.replaceWith(at, at + node.nodeSize, block);
    }
    pos += node.nodeSize;
  });
  if (!tr.docChanged) return;
  tr.setMeta("addToHistory", false).setMeta(key, true);
  editor.view.dispatch(tr);
}

// The top-level blocks of `before` that `after` no longer has, found by
// node identity from both ends.
function replacedBlocks(before, after) {
  const old = before.content;
  const next = after.content;
  let start = 0;
  while (
    start < old.childCount &&
    start < next.childCount &&
    old.child(start) === next.child(start)
  )
    start++;
  let end = 0;
  while (
    end < old.childCount - start &&
    end < next.childCount - start &&
    old.child(old.childCount - 1 - end) === next.child(next.childCount - 1 - end)
  )
    end++;
  const blocks = [];
  for (let i = start; i < old.childCount - end; i++) blocks.push(old.child(i));
  return blocks;
}

// The top-level block that position `pos` of `doc` lies in, if any.
function blockAround(doc, pos) {
  const $pos = doc.resolve(pos);
  return $pos.depth > 0 ? $pos.node(1) : null;
}

// The top-level blocks an edit changes and keeps: where a replacement cuts
// into a block, and every block a mark or attribute step reaches. A block a
// replacement removes whole is gone, and a select-all-and-type on a long
// document would otherwise check every block in it.
function changedBlocks(tr, before) {
  const blocks = [];
  for (let i = 0; i < tr.steps.length; i++) {
    const step = tr.steps[i];
    const doc = tr.docs[i];
    if (step instanceof ReplaceStep) {
      blocks.push(blockAround(doc, step.from), blockAround(doc, step.to));
    } else if (typeof step.from === "number" && typeof step.to === "number") {
      blocks.push(blockAround(doc, step.from));
      doc.nodesBetween(step.from, step.to, (node) => (blocks.push(node), false));
    } else if (typeof step.pos === "number") {
      blocks.push(blockAround(doc, step.pos), doc.nodeAt(step.pos));
    } else if (step.jsonID !== "docAttr") {
      return replacedBlocks(before, tr.doc);
    }
  }
  return blocks.filter((node) => node !== null);
}

// The top-level blocks at the selection's ends: where the next keystroke
// lands, or what a deletion joins.
function blocksAtSelection(state) {
  const { doc, selection } = state;
  const blocks = [];
  for (const $pos of [selection.$from, selection.$to]) {
    const index = $pos.depth > 0 ? $pos.index(0) : -1;
    if (index >= 0 && index < doc.childCount) blocks.push(doc.child(index));
  }
  return blocks;
}

/**
 * Checks the blocks an edit is about to change before anything else did:
 * such an edit is refused and the block is held as source instead, so the
 * user edits its text. A block the selection reaches is checked as soon as
 * it does, before the next paint, so the refused edit stays the rare case.
 */
export function heldBlocksPlugin(editor, markdown) {
  return new Plugin({
    key,
    filterTransaction(tr, state) {
      if (!tr.docChanged || tr.getMeta(key) || !markdown.isChecking()) return true;
      const failing = markdown.check(changedBlocks(tr, state.doc));
      if (failing.length === 0) return true;
      queueMicrotask(() => holdAsSource(editor, markdown, failing));
      return false;
    },
    view: () => ({
      update(view, previous) {
        if (!markdown.isChecking()) return;
        const { state } = view;
        if (state.selection.eq(previous.selection) && state.doc === previous.doc) return;
        const failing = markdown.check(blocksAtSelection(state));
        if (failing.length > 0) queueMicrotask(() => holdAsSource(editor, markdown, failing));
      },
    }),
  });
}
