// A file's bytes become the tab's text and go back to the same bytes.
import { describe, expect, it } from "vitest";
import { NotUtf8Error, decodeDocument, encodeDocument } from "../src/api/documentBytes.js";

const bytes = (...parts) =>
  Uint8Array.from(
    parts.flatMap((p) => (typeof p === "string" ? [...new TextEncoder().encode(p)] : p)),
  );

describe("document bytes", () => {
  it.each([
    ["LF", bytes("# a\n\nb\n"), "# a\n\nb\n", { bom: false, crlf: false }],
    ["CRLF", bytes("# a\r\n\r\nb\r\n"), "# a\n\nb\n", { bom: false, crlf: true }],
    ["a BOM", bytes([0xef, 0xbb, 0xbf], "ä\n"), "ä\n", { bom: true, crlf: false }],
    ["a BOM and CRLF", bytes([0xef, 0xbb, 0xbf], "a\r\nb"), "a\nb", { bom: true, crlf: true }],
    [
      "mixed line ends, kept as they are",
      bytes("a\r\nb\nc\rd"),
      "a\r\nb\nc\rd",
      { bom: false, crlf: false },
    ],
    ["nothing", bytes(), "", { bom: false, crlf: false }],
    [
      "a BOM inside the text",
      bytes("a", [0xef, 0xbb, 0xbf]),
      "a\uFEFF",
      { bom: false, crlf: false },
    ],
  ])(
    "with %s: text without the file's marks, and back to the same bytes",
    (_what, file, text, format) => {
      const document = decodeDocument(file);
      expect(document).toEqual({ text, format });
      expect([...encodeDocument(document.text, document.format)]).toEqual([...file]);
    },
  );

  it("writes an edited text in the file's line ends and with its BOM", () => {
    const { format } = decodeDocument(bytes([0xef, 0xbb, 0xbf], "a\r\nb\r\n"));
    expect([...encodeDocument("a\nnew\nb\n", format)]).toEqual([
      ...bytes([0xef, 0xbb, 0xbf], "a\r\nnew\r\nb\r\n"),
    ]);
  });

  it.each([
    ["Latin-1", [0x47, 0x72, 0xfc, 0xdf, 0x65]],
    ["a cut sequence at the end", [0x61, 0xc3]],
    ["an overlong form", [0xc0, 0xaf]],
    ["a surrogate", [0xed, 0xa0, 0x80]],
  ])("refuses %s instead of replacing bytes", (_what, file) => {
    expect(() => decodeDocument(Uint8Array.from(file))).toThrow(NotUtf8Error);
  });
});
