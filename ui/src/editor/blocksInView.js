// The top-level blocks of an editor view that are in the window or within
// `margin` pixels of it. Top-level blocks are laid out one under the other,
// so two binary searches over their boxes find the first and the last: a few
// dozen boxes read, whatever the document's length.

/** The position of each top-level block of `doc`, by index. */
export function topOffsets(doc) {
  const offsets = new Array(doc.childCount);
  doc.forEach((_node, offset, index) => {
    offsets[index] = offset;
  });
  return offsets;
}

/**
 * The first and last index of the top-level blocks of `view` within `margin` px of the window;
 * null while it is hidden.
 */
export function blockRangeInView(view, margin) {
  const { doc } = view.state;
  const frame = view.dom.getBoundingClientRect();
  const low = -margin;
  const high = window.innerHeight + margin;
  if (doc.childCount === 0 || frame.height === 0 || frame.bottom < low || frame.top > high) {
    return null;
  }
  const offsets = topOffsets(doc);
  const boxOf = (index) => {
    const dom = view.nodeDOM(offsets[index]);
    return dom?.getBoundingClientRect ? dom.getBoundingClientRect() : null;
  };
  // The first block whose box reaches down to the range.
  let lo = 0;
  let hi = doc.childCount;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const box = boxOf(mid);
    if (box && box.bottom < low) lo = mid + 1;
    else hi = mid;
  }
  // The first block after it that starts below the range.
  let end = lo;
  hi = doc.childCount;
  while (end < hi) {
    const mid = (end + hi) >> 1;
    const box = boxOf(mid);
    if (box && box.top > high) hi = mid;
    else end = mid + 1;
  }
  const first = Math.min(lo, doc.childCount - 1);
  return { first, last: Math.max(first, end - 1) };
}

/** The top-level nodes of `view` within `margin` px of the window; none while it is hidden. */
export function blocksInView(view, margin) {
  const range = blockRangeInView(view, margin);
  if (!range) return [];
  const blocks = [];
  for (let index = range.first; index <= range.last; index++)
    blocks.push(view.state.doc.child(index));
  return blocks;
}
