// jsdom does no layout; the editor asks for rectangles when it scrolls the
// selection into view. Empty rectangles are what a hidden element reports.
const noRects = () => {
  const rects = [];
  rects.item = () => null;
  return rects;
};
const emptyRect = () => ({ x: 0, y: 0, top: 0, left: 0, right: 0, bottom: 0, width: 0, height: 0 });

for (const proto of [Range.prototype, Element.prototype, Text.prototype]) {
  if (!proto.getClientRects) proto.getClientRects = noRects;
  if (!proto.getBoundingClientRect) proto.getBoundingClientRect = emptyRect;
}
if (!document.elementFromPoint) document.elementFromPoint = () => null;
