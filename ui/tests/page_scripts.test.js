// The host's document-start scripts for message boxes and links, each run in a
// fresh window of its own with a stand-in for the bridge's invoke.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { JSDOM, VirtualConsole } from "jsdom";

const scriptText = (name) => readFileSync(join(__dirname, "../../framework/page", name), "utf8");
const dialogScript = scriptText("dialog.js");
const openerScript = scriptText("opener.js");

// A page at the app origin with the script loaded as the host injects it.
function pageWith(script, invoke = vi.fn(() => new Promise(() => {})), { bridge = true } = {}) {
  // Links that are left alone make jsdom try to navigate; that is not under test.
  const virtualConsole = new VirtualConsole();
  const dom = new JSDOM("<!doctype html><html><body></body></html>", {
    url: "app://localhost/index.html",
    runScripts: "outside-only",
    virtualConsole,
  });
  if (bridge) dom.window.__KOLVANE__ = { invoke };
  dom.window.eval(script);
  return { window: dom.window, document: dom.window.document, invoke };
}

describe("page scripts in a document without the bridge", () => {
  it("leave the web view's own message boxes and link handling alone", () => {
    const { window, document } = pageWith(dialogScript + openerScript, undefined, {
      bridge: false,
    });
    expect(window.alert.toString()).not.toContain("plugin:dialog");
    expect(window.confirm.toString()).not.toContain("plugin:dialog");
    const a = document.createElement("a");
    a.href = "https://example.com/";
    a.target = "_blank";
    document.body.append(a);
    const click = new window.MouseEvent("click", { bubbles: true, cancelable: true, button: 0 });
    a.dispatchEvent(click);
    // The opener would have taken the click from the web view.
    expect(click.defaultPrevented).toBe(false);
  });
});

describe("dialog page script", () => {
  it.each([
    ["a text", "Hallo", "Hallo"],
    ["a number", 42, "42"],
    ["null", null, "null"],
    ["an object with its own text", { toString: () => "eigener Text" }, "eigener Text"],
  ])("alert with %s sends the value as text and returns at once", (_, value, message) => {
    const { window, invoke } = pageWith(dialogScript);
    // The stand-in never answers: alert must not wait for the box.
    expect(window.alert(value)).toBeUndefined();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|message", { message });
  });

  it.each([true, false])("confirm resolves to the host's reply %s", async (reply) => {
    let answer;
    const invoke = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    const { window } = pageWith(dialogScript, invoke);
    const result = window.confirm(7);
    // Asynchronous: a promise, not a boolean, comes back before the host answers.
    expect(typeof result.then).toBe("function");
    expect(invoke).toHaveBeenCalledWith("plugin:dialog|confirm", { message: "7" });
    let settled = false;
    result.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    answer(reply);
    await expect(result).resolves.toBe(reply);
  });

  it("confirm rejects with the host's refusal", async () => {
    const refusal = "Command plugin:dialog|confirm not allowed by ACL";
    const { window } = pageWith(
      dialogScript,
      vi.fn(() => Promise.reject(refusal)),
    );
    await expect(window.confirm("Sicher?")).rejects.toBe(refusal);
  });
});

describe("opener page script", () => {
  // Builds the markup of one case and returns the element the click starts on.
  const anchor =
    (attributes = {}, { child = false } = {}) =>
    (document) => {
      const a = document.createElement("a");
      for (const [name, value] of Object.entries(attributes)) a.setAttribute(name, value);
      a.textContent = "Link";
      document.body.append(a);
      if (!child) return a;
      const span = document.createElement("span");
      a.append(span);
      return span;
    };
  const blank = (href) => anchor({ href, target: "_blank" });

  const inShadowRoot = (document) => {
    const host = document.createElement("div");
    document.body.append(host);
    const root = host.attachShadow({ mode: "open" });
    const a = document.createElement("a");
    a.setAttribute("href", "https://example.com/schatten");
    a.setAttribute("target", "_blank");
    const inner = document.createElement("b");
    a.append(inner);
    root.append(a);
    return inner;
  };

  const outsideAnyLink = (document) => {
    const div = document.createElement("div");
    div.innerHTML =
      '<p><a href="https://example.com/daneben" target="_blank">x</a></p><span>hier</span>';
    document.body.append(div);
    return div.querySelector("span");
  };

  const preventedEarlier = (document) => {
    const a = blank("https://example.com/")(document);
    a.addEventListener("click", (event) => event.preventDefault());
    return a;
  };

  const cases = [
    // Links for a new window, with each address scheme.
    {
      name: "http link with target _blank",
      build: blank("http://example.com/"),
      sent: "http://example.com/",
    },
    {
      name: "https link keeps its whole address",
      build: blank("https://example.com/a/b?q=1&r=zwei#teil"),
      sent: "https://example.com/a/b?q=1&r=zwei#teil",
    },
    {
      name: "mailto link",
      build: blank("mailto:jemand@example.com?subject=Hallo"),
      sent: "mailto:jemand@example.com?subject=Hallo",
    },
    { name: "tel link", build: blank("tel:+49301234567"), sent: "tel:+49301234567" },
    { name: "ftp link", build: blank("ftp://example.com/datei"), sent: null },
    { name: "javascript link", build: blank("javascript:void(0)"), sent: null },
    { name: "file link", build: blank("file:///etc/hosts"), sent: null },
    { name: "relative link inside the app", build: blank("zweite.html"), sent: null },
    // Where the click lands.
    {
      name: "click on an element inside the link",
      build: anchor({ href: "https://example.com/kind", target: "_blank" }, { child: true }),
      sent: "https://example.com/kind",
    },
    {
      name: "link inside a shadow root",
      build: inShadowRoot,
      sent: "https://example.com/schatten",
    },
    { name: "no link on the path", build: outsideAnyLink, sent: null },
    { name: "link without href", build: anchor({ target: "_blank" }), sent: null },
    // Target and modifier keys.
    { name: "link without target", build: anchor({ href: "https://example.com/" }), sent: null },
    {
      name: "target _self",
      build: anchor({ href: "https://example.com/", target: "_self" }),
      sent: null,
    },
    {
      name: "no target with Ctrl held",
      build: anchor({ href: "https://example.com/strg" }),
      init: { ctrlKey: true },
      sent: "https://example.com/strg",
    },
    {
      name: "no target with Shift held",
      build: anchor({ href: "https://example.com/umschalt" }),
      init: { shiftKey: true },
      sent: "https://example.com/umschalt",
    },
    {
      name: "Meta held",
      build: blank("https://example.com/"),
      init: { metaKey: true },
      sent: null,
    },
    { name: "Alt held", build: blank("https://example.com/"), init: { altKey: true }, sent: null },
    {
      name: "middle button",
      build: blank("https://example.com/"),
      init: { button: 1 },
      sent: null,
    },
    {
      name: "secondary button",
      build: blank("https://example.com/"),
      init: { button: 2 },
      sent: null,
    },
    {
      name: "default already prevented",
      build: preventedEarlier,
      sent: null,
      preventedByPage: true,
    },
  ];

  it.each(cases)("$name", ({ build, init = {}, sent, preventedByPage = false }) => {
    const { window, document, invoke } = pageWith(openerScript);
    const target = build(document);
    const event = new window.MouseEvent("click", {
      bubbles: true,
      cancelable: true,
      composed: true,
      button: 0,
      ...init,
    });
    target.dispatchEvent(event);
    if (sent === null) {
      expect(invoke).not.toHaveBeenCalled();
      expect(event.defaultPrevented).toBe(preventedByPage);
    } else {
      expect(invoke).toHaveBeenCalledTimes(1);
      expect(invoke).toHaveBeenCalledWith("plugin:opener|open_url", { url: sent });
      expect(event.defaultPrevented).toBe(true);
    }
  });

  it("sends every click without waiting for an earlier reply", () => {
    // The stand-in never answers.
    const { window, document, invoke } = pageWith(openerScript);
    const a = blank("https://example.com/zwei")(document);
    a.dispatchEvent(new window.MouseEvent("click", { bubbles: true, cancelable: true }));
    a.dispatchEvent(new window.MouseEvent("click", { bubbles: true, cancelable: true }));
    expect(invoke.mock.calls).toEqual([
      ["plugin:opener|open_url", { url: "https://example.com/zwei" }],
      ["plugin:opener|open_url", { url: "https://example.com/zwei" }],
    ]);
  });
});
