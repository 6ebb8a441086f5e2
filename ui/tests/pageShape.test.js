import { describe, expect, it } from "vitest";
import { checkBundle, orderHead } from "../tools/pageShape.js";

const script = '<script type="module" crossorigin src="/assets/index-a1.js"></script>';
const style = '<link rel="stylesheet" crossorigin href="/assets/index-b2.css">';
const page = (...head) =>
  `<!doctype html>\n<html lang="en">\n  <head>\n    <title>kolvane</title>\n    ${head.join("\n    ")}\n  </head>\n</html>\n`;

describe("orderHead", () => {
  it("keeps the script before the style sheet", () => {
    expect(orderHead(page(script, style))).toBe(page(script, style));
  });

  it("moves the script in front of a style sheet link that came first", () => {
    expect(orderHead(page(style, script))).toBe(page(script, style));
  });

  it.each([[page(script)], [page(style)]])("refuses a page without both tags", (html) => {
    expect(() => orderHead(html)).toThrow("missing");
  });
});

describe("checkBundle", () => {
  it.each([
    [["index.html", "assets/index-a1.js", "assets/index-b2.css"], true],
    [["index.html", "assets/index-a1.js", "assets/index-b2.css", "assets/chunk-c3.js"], false],
    [["index.html", "assets/index-a1.js"], false],
    [["index.html", "assets/index-a1.js", "assets/index-b2.css", "assets/font-d4.woff2"], false],
    [["assets/index-a1.js", "assets/index-b2.css"], false],
  ])("%j is accepted: %s", (files, accepted) => {
    const check = () => checkBundle(files);
    if (accepted) expect(check).not.toThrow();
    else expect(check).toThrow("index.html, one script and one style sheet");
  });
});
