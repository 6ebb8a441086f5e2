// The top-level blocks of an editor view that are in the window or within
// `margin` pixels of it. Top-level blocks are laid out one under the other,
// so a binary search over their boxes finds the first one and the walk stops
// after the last: a few dozen boxes read, whatever the document's length.

function topOffsets(doc) {
  const offsets = new Array(doc.childCount);
  let pos = 0;
  doc.forEach((node, offset, index) => {
    offsets[index] = pos;
    pos += node.nodeSize;
  });
  return offsets;
}

/** The top-level nodes of `view` within `margin` px of the window; none while it is hidden. */
export function blocksInView(view, margin) {
  const { doc } = view.state;
  const frame = view.dom.getBoundingClientRect();
  const low = -margin;
  const high = window.innerHeight + margin;
  if (frame.height === 0 || frame.bottom < low || frame.top > high) return [];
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
  const blocks = [];
  for (let index = lo; index < doc.childCount; index++) {
    const box = boxOf(index);
    if (box && box.top > high) break;
    blocks.push(doc.child(index));
  }
  return blocks;
}
