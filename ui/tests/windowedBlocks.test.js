import { describe, expect, it } from "vitest";
import { renderedRanges, WINDOWED_FROM_BLOCKS } from "../src/editor/windowedBlocks.js";

describe("the blocks a long document renders", () => {
  const long = 1000;
  it.each([
    [
      "a short document, whole",
      WINDOWED_FROM_BLOCKS - 1,
      null,
      5,
      5,
      [[0, WINDOWED_FROM_BLOCKS - 2]],
    ],
    ["around the selection before the window is known", long, null, 500, 500, [[460, 540]]],
    [
      "clamped at the document's ends",
      long,
      null,
      10,
      long - 10,
      [
        [0, 50],
        [long - 50, long - 1],
      ],
    ],
    [
      "the window and the selection apart",
      long,
      { first: 10, last: 60 },
      800,
      800,
      [
        [10, 60],
        [760, 840],
      ],
    ],
    [
      "the window and the selection merged",
      long,
      { first: 700, last: 770 },
      800,
      800,
      [[700, 840]],
    ],
    ["touching ranges as one", long, { first: 0, last: 759 }, 800, 800, [[0, 840]]],
    [
      "a selection over the whole document: both ends",
      long,
      { first: 0, last: 30 },
      0,
      long - 1,
      [
        [0, 40],
        [long - 41, long - 1],
      ],
    ],
  ])("%s", (_what, count, range, first, last, expected) => {
    expect(renderedRanges(count, range, first, last)).toEqual(expected);
  });
});
