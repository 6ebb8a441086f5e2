import { afterEach, describe, expect, it } from "vitest";
import { invoke, pathSeparator } from "../src/api/bridge.js";
import { readDir, readDocument, writeDocument, writeTextFile } from "../src/api/fs.js";
import { NotUtf8Error } from "../src/api/documentBytes.js";
import { openDialog, saveDialog } from "../src/api/dialog.js";
import { getInitialFile } from "../src/api/commands.js";
import { displayName, joinPath, lastComponent } from "../src/api/paths.js";
import { installHost } from "./support/host.js";

afterEach(() => {
  delete window.__KOLVANE__;
});

describe("bridge", () => {
  it("looks the host up at call time", async () => {
    await expect(invoke("get_initial_file", {})).rejects.toThrow("bridge is not available");
    const host = installHost({ initialFile: "/a.md" });
    await expect(invoke("get_initial_file", {})).resolves.toBe("/a.md");
    expect(host.invoke).toHaveBeenCalledWith("get_initial_file", {}, undefined);
  });

  it("turns a throwing host into a rejection", async () => {
    window.__KOLVANE__ = {
      invoke() {
        throw new Error("boom");
      },
    };
    await expect(invoke("x")).rejects.toThrow("boom");
  });

  it.each([
    ["/", "/"],
    ["\\", "\\"],
    [undefined, "/"],
  ])("separator %j reads as %j", (given, expected) => {
    window.__KOLVANE__ = { invoke() {}, pathSeparator: given };
    expect(pathSeparator()).toBe(expected);
  });
});

describe("commands sent", () => {
  it.each([
    ["readDir", () => readDir("/n"), "plugin:fs|read_dir", { path: "/n" }],
    [
      "openDialog",
      () => openDialog({ directory: true, multiple: false, recursive: true }),
      "plugin:dialog|open",
      { options: { directory: true, multiple: false, recursive: true } },
    ],
    [
      "saveDialog",
      () => saveDialog({ defaultPath: "/n/Unbenannt.md" }),
      "plugin:dialog|save",
      { options: { defaultPath: "/n/Unbenannt.md" } },
    ],
    ["getInitialFile", () => getInitialFile(), "get_initial_file", {}],
    [
      "readDocument",
      () => readDocument("/n/a.md"),
      "plugin:fs|read_text_file",
      { path: "/n/a.md" },
    ],
  ])("%s", async (_name, call, command, args) => {
    const host = installHost({ folders: { "/n": [] }, files: { "/n/a.md": "" } });
    await call();
    expect(host.invoke).toHaveBeenCalledTimes(1);
    expect(host.invoke.mock.calls[0].slice(0, 2)).toEqual([command, args]);
  });
});

describe("readDocument", () => {
  const bytes = [0xef, 0xbb, 0xbf, 0x68, 0xc3, 0xa4, 0x0d, 0x0a, 0x21]; // BOM "hä" CRLF "!"
  const decoded = { text: "h\u00e4\n!", format: { bom: true, crlf: true } };

  it.each([
    ["an ArrayBuffer", () => new Uint8Array(bytes).buffer],
    ["a Uint8Array", () => new Uint8Array(bytes)],
    [
      "a view into a larger buffer",
      () => new Uint8Array([9, 9, ...bytes, 9]).subarray(2, 2 + bytes.length),
    ],
    ["a list of numbers (fallback channel)", () => [...bytes]],
  ])("decodes %s, with the file's BOM and line ends beside the text", async (_form, reply) => {
    const host = installHost();
    host.on("plugin:fs|read_text_file", reply);
    await expect(readDocument("/a.md")).resolves.toEqual(decoded);
  });

  it("refuses bytes that are not UTF-8", async () => {
    const host = installHost();
    host.on("plugin:fs|read_text_file", () => new Uint8Array([0x61, 0xfe]));
    await expect(readDocument("/a.md")).rejects.toThrow(NotUtf8Error);
  });

  it.each([
    ["text", "abc"],
    ["null", null],
    ["numbers out of range", [104, 256]],
  ])("rejects a reply that holds no bytes (%s)", async (_what, reply) => {
    const host = installHost();
    host.on("plugin:fs|read_text_file", () => reply);
    await expect(readDocument("/a.md")).rejects.toThrow(TypeError);
  });

  it("passes the service's error on", async () => {
    installHost();
    await expect(readDocument("/etc/x")).rejects.toBe("forbidden path: /etc/x");
  });
});

describe("writeTextFile", () => {
  it.each([
    ["C:\\notes\\a b.md", "C%3A%5Cnotes%5Ca%20b.md"],
    ["/home/jürgen/Notiz (1).md", "%2Fhome%2Fj%C3%BCrgen%2FNotiz%20(1).md"],
    ["AZaz09-_.!~*'()", "AZaz09-_.!~*'()"],
    ["#?&=+%,;@$:[]", "%23%3F%26%3D%2B%25%2C%3B%40%24%3A%5B%5D"],
    ["/tmp/😀.md", "%2Ftmp%2F%F0%9F%98%80.md"],
  ])("percent-encodes the path %j", async (path, header) => {
    const host = installHost();
    await writeTextFile(path, "x");
    const [command, body, options] = host.invoke.mock.calls[0];
    expect(command).toBe("plugin:fs|write_text_file");
    expect(options).toEqual({ headers: { path: header } });
    expect([...body]).toEqual([0x78]);
  });

  it("sends UTF-8 without a byte-order mark", async () => {
    const host = installHost();
    await writeTextFile("/a.md", "ä\uFFFD");
    expect([...host.invoke.mock.calls[0][1]]).toEqual([0xc3, 0xa4, 0xef, 0xbf, 0xbd]);
  });

  it("refuses a path that cannot be encoded instead of writing elsewhere", async () => {
    const host = installHost();
    await expect(writeTextFile("/a\uD800.md", "x")).rejects.toThrow(URIError);
    expect(host.invoke).not.toHaveBeenCalled();
  });

  it("round trip: a document is written back with its BOM and CRLF line ends", async () => {
    const host = installHost();
    const file = [0xef, 0xbb, 0xbf, 0x61, 0x0d, 0x0a, 0x62];
    host.on("plugin:fs|read_text_file", () => new Uint8Array(file));
    const { text, format } = await readDocument("/a.md");
    await writeDocument("/a.md", text, format);
    const [command, body, options] = host.invoke.mock.calls[1];
    expect([command, [...body], options]).toEqual([
      "plugin:fs|write_text_file",
      file,
      { headers: { path: "%2Fa.md" } },
    ]);
  });
});

describe("paths", () => {
  it.each([
    // separator, folder, name, joined
    ["\\", "C:\\notes", "a.md", "C:\\notes\\a.md"],
    ["\\", "C:\\", "a.md", "C:\\a.md"],
    ["\\", "C:/notes", "a.md", "C:/notes\\a.md"],
    ["/", "/home/u/notes", "a.md", "/home/u/notes/a.md"],
    ["/", "/", "a.md", "/a.md"],
  ])("join with %j: %j + %j", (separator, folder, name, joined) => {
    expect(joinPath(folder, name, separator)).toBe(joined);
  });

  it.each([
    // separator, path, display name, last component (header text)
    ["\\", "C:\\notes\\a.md", "a.md", "a.md"],
    ["\\", "a.md", "a.md", "a.md"],
    ["\\", "C:/notes/a.md", "C:/notes/a.md", "C:/notes/a.md"],
    ["\\", "C:\\notes/sub\\", "sub\\", ""],
    ["\\", "C:\\", "C:\\", ""],
    ["/", "/home/u/a.md", "a.md", "a.md"],
    ["/", "/home/u/back\\slash.md", "back\\slash.md", "back\\slash.md"],
    ["/", "/", "", ""],
  ])("names with %j: %j", (separator, path, name, last) => {
    expect(displayName(path, separator)).toBe(name);
    expect(lastComponent(path, separator)).toBe(last);
  });

  it("uses the host's separator by default", () => {
    installHost({ separator: "\\" });
    expect(joinPath("C:\\n", "a.md")).toBe("C:\\n\\a.md");
    expect(displayName("C:\\n\\a.md")).toBe("a.md");
  });
});
