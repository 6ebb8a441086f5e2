// A long document keeps only the blocks near the window and near the
// selection as rich-text DOM; every other top-level block is an empty
// placeholder of its height. WebKit walks the whole editing host's text on
// every edit and caret move and lays out every block it holds, so the cost
// of a keystroke, of opening and of the memory held would otherwise grow
// with the document. The editor's state, its Markdown and every command
// still see the whole document; only the view is narrowed.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, Selection, TextSelection } from "@tiptap/pm/state";
import { Decoration, DecorationSet } from "@tiptap/pm/view";
import { DOMSerializer } from "@tiptap/pm/model";
import { blockRangeInView, topOffsets } from "./blocksInView.js";

/** Documents with fewer top-level blocks are shown whole. */
export const WINDOWED_FROM_BLOCKS = 400;

// Blocks on either side of the selection's ends that stay rendered, so the
// caret's own moves (arrows, Page Up/Down) land in rendered text.
const AROUND_SELECTION = 40;

// The window is widened to this many screens on either side once it comes
// within half a screen of a placeholder.
const RENDERED_SCREENS = 1.5;
const REFRESH_SCREENS = 0.5;

const key = new PluginKey("windowedBlocks");

/** True when `doc` is long enough to be shown windowed. */
export function isWindowed(doc) {
  return doc.childCount >= WINDOWED_FROM_BLOCKS;
}

/**
 * The top-level block indices to render: the window's range and the blocks
 * around the selection's ends, merged into sorted, disjoint [first, last]
 * ranges. `range` is null before the window is known.
 */
export function renderedRanges(childCount, range, selectionFirst, selectionLast) {
  if (childCount < WINDOWED_FROM_BLOCKS) return [[0, childCount - 1]];
  const clamp = (index) => Math.min(Math.max(index, 0), childCount - 1);
  const around = (index) => [clamp(index - AROUND_SELECTION), clamp(index + AROUND_SELECTION)];
  const ranges = [around(selectionFirst), around(selectionLast)];
  if (range) ranges.push([clamp(range.first), clamp(range.last)]);
  ranges.sort((a, b) => a[0] - b[0]);
  const merged = [];
  for (const [first, last] of ranges) {
    const previous = merged[merged.length - 1];
    if (previous && first <= previous[1] + 1) previous[1] = Math.max(previous[1], last);
    else merged.push([first, last]);
  }
  return merged;
}

// The window's range: its first block's position, which maps through edits,
// and its length in blocks, which an edit elsewhere leaves as it was (the
// next scroll or frame measures it anew).
function rangeAt(doc, from, length) {
  const first = doc.resolve(Math.min(from, doc.content.size)).index(0);
  return { from, first, last: first + length };
}

function rangeOfBlocks(doc, first, last) {
  return rangeAt(doc, topOffsets(doc)[first] ?? 0, last - first);
}

function buildDecorations(doc, ranges) {
  const decorations = [];
  let r = 0;
  doc.forEach((node, offset, index) => {
    while (r < ranges.length && index > ranges[r][1]) r++;
    if (r < ranges.length && index >= ranges[r][0]) {
      decorations.push(Decoration.node(offset, offset + node.nodeSize, {}, { rendered: true }));
    }
  });
  return DecorationSet.create(doc, decorations);
}

function selectionBlocks(state) {
  const { $from, $to } = state.selection;
  return [$from.index(0), Math.max($from.index(0), $to.index(0) - ($to.depth === 0 ? 1 : 0))];
}

function rangesFor(state, range) {
  const [first, last] = selectionBlocks(state);
  return renderedRanges(state.doc.childCount, range, first, last);
}

function pluginState(state, range, ranges = rangesFor(state, range)) {
  return { range, ranges, decorations: buildDecorations(state.doc, ranges) };
}

const sameRanges = (a, b) =>
  a.length === b.length && a.every(([first, last], i) => first === b[i][0] && last === b[i][1]);

// How tall a block that has not been rendered yet is likely to be: its
// size in lines of the editor's width, a line per item of a list or row of
// a table, and one gap.
function estimatedHeight(node, metrics) {
  let lines = Math.ceil(node.content.size / metrics.charsPerLine);
  if (node.type.spec.code && node.firstChild?.isText) {
    lines = node.firstChild.text.split("\n").length;
  } else if (!node.isTextblock) {
    lines = Math.max(lines, node.childCount);
  }
  return Math.max(1, lines) * metrics.lineHeight + metrics.gap;
}

function scrollParent(element) {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === "auto" || overflowY === "scroll") return node;
  }
  return document.scrollingElement;
}

function createWindow() {
  // Each block's height once it has been rendered, kept for the time it is
  // a placeholder again; a block changed by an edit is a new node and is
  // estimated anew.
  let heights = new WeakMap();
  let metrics = { read: false, charsPerLine: 90, lineHeight: 26, gap: 16, width: 0 };

  let scroller = null;

  const heightOf = (node) => heights.get(node) ?? estimatedHeight(node, metrics);

  function placeholder(node) {
    const dom = document.createElement("div");
    dom.className = "block-placeholder";
    dom.style.height = `${heightOf(node)}px`;
    return {
      dom,
      update: (next, decorations) => {
        if (next.type !== node.type || isRendered(decorations)) return false;
        if (next !== node) dom.style.height = `${heightOf(next)}px`;
        node = next;
        return true;
      },
      ignoreMutation: () => true,
    };
  }

  function rendered(node) {
    const { dom, contentDOM } = DOMSerializer.renderSpec(document, node.type.spec.toDOM(node));
    return {
      dom,
      contentDOM,
      update: (next, decorations) => {
        if (!next.sameMarkup(node) || !isRendered(decorations)) return false;
        node = next;
        return true;
      },
    };
  }

  // Top-level blocks only; nested ones are drawn the usual way.
  function blockView(node, view, getPos, decorations) {
    const pos = getPos();
    if (typeof pos !== "number" || view.state.doc.resolve(pos).depth !== 0) return null;
    return isRendered(decorations) ? rendered(node) : placeholder(node);
  }

  // The line and the width estimates go by, read again when the width changes,
  // which also makes the measured heights stale.
  function readMetrics(view) {
    const width = view.dom.clientWidth;
    if (metrics.read && width === metrics.width) return;
    heights = new WeakMap();
    const style = getComputedStyle(view.dom);
    const fontSize = parseFloat(style.fontSize) || 16;
    metrics = {
      read: true,
      width,
      charsPerLine: Math.max(20, width / (fontSize * 0.5)),
      lineHeight: parseFloat(style.lineHeight) || fontSize * 1.6,
      gap: fontSize,
    };
  }

  // Keeps the heights of the rendered blocks, before some of them become
  // placeholders: from a block's top to the next one's, margins between them
  // included.
  function measure(view) {
    const { doc } = view.state;
    const offsets = topOffsets(doc);
    for (const [first, last] of key.getState(view.state).ranges) {
      let top = view.nodeDOM(offsets[first])?.getBoundingClientRect().top;
      for (let index = first; index <= last; index++) {
        const dom = view.nodeDOM(offsets[index]);
        const next = index < last ? view.nodeDOM(offsets[index + 1]) : null;
        const box = dom?.getBoundingClientRect();
        const nextTop = next?.getBoundingClientRect().top;
        if (box && !dom.classList.contains("block-placeholder")) {
          const height = nextTop !== undefined ? nextTop - top : box.height + metrics.gap;
          if (height > 0) heights.set(doc.child(index), height);
        }
        top = nextTop;
      }
    }
  }

  const blockTop = (view, index) =>
    view.nodeDOM(topOffsets(view.state.doc)[index])?.getBoundingClientRect().top;

  // Widens the rendered range when the window comes near a placeholder, and
  // keeps the first block in sight where it was on the screen: placeholders
  // above it may turn out taller or shorter than they were estimated.
  function follow(view) {
    if (view.isDestroyed || !isWindowed(view.state.doc)) return;
    if (view.dom.getBoundingClientRect().height === 0) return;
    readMetrics(view);
    scroller ??= scrollParent(view.dom);
    for (let round = 0; round < 4; round++) {
      const near = blockRangeInView(view, REFRESH_SCREENS * window.innerHeight);
      if (!near) return;
      const { range } = key.getState(view.state);
      if (range && range.first <= near.first && range.last >= near.last) return;
      const wide = blockRangeInView(view, RENDERED_SCREENS * window.innerHeight);
      measure(view);
      const anchor = blockRangeInView(view, 0) ?? near;
      const before = blockTop(view, anchor.first);
      const tr = view.state.tr.setMeta(key, wide).setMeta("addToHistory", false);
      view.dispatch(tr);
      const after = blockTop(view, anchor.first);
      if (before !== undefined && after !== undefined && Math.abs(after - before) >= 1) {
        scroller.scrollTop += after - before;
      }
    }
  }

  // Ctrl+Home and Ctrl+End go to the document's ends, which the web view's
  // own moves would not find among placeholders.
  function handleKeyDown(view, event) {
    if (!isWindowed(view.state.doc)) return false;
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return false;
    if (event.key !== "Home" && event.key !== "End") return false;
    const { doc, selection } = view.state;
    const end = event.key === "Home" ? Selection.atStart(doc) : Selection.atEnd(doc);
    const next = event.shiftKey ? TextSelection.between(selection.$anchor, end.$head) : end;
    view.dispatch(view.state.tr.setSelection(next).scrollIntoView());
    return true;
  }

  return { blockView, follow, handleKeyDown };
}

function isRendered(decorations) {
  return decorations.some((decoration) => decoration.spec.rendered);
}

function windowedBlocksPlugin(schema) {
  const windowed = createWindow();
  const nodeViews = {};
  for (const type of Object.values(schema.nodes)) {
    if (type.isBlock && type.spec.toDOM && type !== schema.topNodeType) {
      nodeViews[type.name] = windowed.blockView;
    }
  }
  return new Plugin({
    key,
    state: {
      init: (_, state) => pluginState(state, null),
      apply(tr, value, _old, state) {
        const widened = tr.getMeta(key);
        if (widened !== undefined) {
          return pluginState(state, rangeOfBlocks(state.doc, widened.first, widened.last));
        }
        if (!tr.docChanged && !tr.selectionSet) return value;
        const range =
          value.range &&
          rangeAt(
            state.doc,
            tr.mapping.map(value.range.from, 1),
            value.range.last - value.range.first,
          );
        const ranges = rangesFor(state, range);
        if (!tr.docChanged && sameRanges(ranges, value.ranges)) return value;
        return pluginState(state, range, ranges);
      },
    },
    props: {
      decorations: (state) => key.getState(state).decorations,
      nodeViews,
      handleKeyDown: windowed.handleKeyDown,
    },
    view(view) {
      let frame = null;
      const follow = () => windowed.follow(view);
      const followNextFrame = () => {
        cancelAnimationFrame(frame);
        frame = requestAnimationFrame(follow);
      };
      followNextFrame();
      // Scroll events do not bubble; caught on the way down they come from the
      // editor's scrolling area, before the frame that shows the new place.
      window.addEventListener("scroll", follow, { capture: true, passive: true });
      // A view shown again after source mode, or of another width, has no scroll of its own;
      // the next frame's callbacks still run before it is painted.
      const resized =
        typeof ResizeObserver === "undefined" ? null : new ResizeObserver(followNextFrame);
      resized?.observe(view.dom);
      return {
        // A new text may leave the window on placeholders.
        update(updated, previous) {
          if (updated.state.doc !== previous.doc) followNextFrame();
        },
        destroy() {
          cancelAnimationFrame(frame);
          window.removeEventListener("scroll", follow, { capture: true });
          resized?.disconnect();
        },
      };
    },
  });
}

/** Shows a long document's far blocks as placeholders of their height. */
export const WindowedBlocks = Extension.create({
  name: "windowedBlocks",
  addProseMirrorPlugins() {
    return [windowedBlocksPlugin(this.editor.schema)];
  },
});
