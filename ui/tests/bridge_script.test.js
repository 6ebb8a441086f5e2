// The bridge's two document-start scripts as the host injects them: the page-world half that
// sends on the bridge scheme, and the relay that carries the fallback channel. In jsdom both
// share one window; the host keeps the relay in a script world of its own.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it, vi } from "vitest";
import { JSDOM } from "jsdom";

const scriptText = (name) => readFileSync(join(__dirname, "../../framework/page", name), "utf8");
const bridgeScript = scriptText("bridge.js");
const relayScript = scriptText("bridge_relay.js");

const pageKey = "page-world-key";
const relayKey = "relay-world-key";

const reply = (kind, text) => ({
  headers: {
    get: (name) =>
      ({ "kolvane-reply": kind, "content-type": "application/json" })[name.toLowerCase()],
  },
  text: async () => text,
});

// A top-level app document with the bridge injected; `handler` stands in for the channel's
// message handler and brings the relay with it.
function appPage({
  fetch = vi.fn(() => Promise.reject(new TypeError("Load failed"))),
  handler,
} = {}) {
  const dom = new JSDOM("<!doctype html><html><head></head><body></body></html>", {
    url: "app://localhost/",
    runScripts: "outside-only",
  });
  const { window } = dom;
  window.fetch = fetch;
  window.eval(
    `Object.defineProperty(window, "__KOLVANE_INIT__", { value: Object.freeze({ invokeKey: ${JSON.stringify(pageKey)}, pathSeparator: "/" }), configurable: true });`,
  );
  window.eval(bridgeScript);
  if (handler) {
    window.webkit = { messageHandlers: { kolvaneIpc: handler } };
    window.eval(
      `Object.defineProperty(window, "__KOLVANE_RELAY_INIT__", { value: Object.freeze({ invokeKey: ${JSON.stringify(relayKey)}, handler: "kolvaneIpc" }), configurable: true });`,
    );
    window.eval(relayScript);
  }
  return { window, fetch, invoke: window.__KOLVANE__.invoke };
}

describe("bridge scheme route", () => {
  // The paths the host's decoder is tested with; the URL parser must leave each as written.
  it.each([
    ["", "/~"],
    [".", "/~."],
    ["..", "/~.."],
    ["...", "/..."],
    ["~", "/%7E"],
    ["~.", "/%7E."],
    ["a/b", "/a%2Fb"],
    ["/", "/%2F"],
    ["greet\u0000x", "/greet%00x"],
    ["%2e", "/%252e"],
    ["plugin:fs|read_dir", "/plugin%3Afs%7Cread_dir"],
  ])("the name %j travels as the path %s", async (name, path) => {
    const fetch = vi.fn(async () => reply("ok", "1"));
    const { invoke } = appPage({ fetch });
    await expect(invoke(name, {})).resolves.toBe(1);
    const url = fetch.mock.calls[0][0];
    expect(url).toBe("bridge://localhost" + path);
    expect(new URL(url).pathname).toBe(path);
  });

  it("keeps its own fetch and hands the key only to it, in objects without a prototype", async () => {
    const fetch = vi.fn(async () => reply("ok", '"Hallo"'));
    const { window, invoke } = appPage({ fetch });
    const replaced = vi.fn();
    window.fetch = replaced;
    await expect(invoke("greet", { name: "x" }, { headers: { path: "%2Fa" } })).resolves.toBe(
      "Hallo",
    );
    expect(replaced).not.toHaveBeenCalled();
    const [, init] = fetch.mock.calls[0];
    // A getter the page puts on Object.prototype is never asked for a member of these.
    expect(Object.getPrototypeOf(init)).toBeNull();
    expect(Object.getPrototypeOf(init.headers)).toBeNull();
    expect(init.headers["Kolvane-Invoke-Key"]).toBe(pageKey);
    expect(init.headers.path).toBe("%2Fa");
    expect(window.__KOLVANE_INIT__).toBeUndefined();
  });
});

describe("fallback channel", () => {
  it("goes through the relay, which adds its own key and the frame it runs in", async () => {
    const handler = { postMessage: vi.fn(async () => ({ status: "ok", value: "über den Kanal" })) };
    const { window, invoke } = appPage({ handler });
    const details = [];
    window.document.addEventListener("kolvane-bridge-request", (e) => details.push(e.detail));
    await expect(invoke("greet", { name: "Kanal" }, { headers: { h: "1" } })).resolves.toBe(
      "über den Kanal",
    );
    expect(handler.postMessage).toHaveBeenCalledWith({
      cmd: "greet",
      invokeKey: relayKey,
      headers: { h: "1" },
      raw: false,
      payload: { name: "Kanal" },
      frame: { origin: window.location.origin, top: true },
    });
    // What crosses this document's events carries no key.
    expect(details).toHaveLength(1);
    expect(details[0]).not.toContain(pageKey);
    expect(details[0]).not.toContain(relayKey);
  });

  it("carries bytes as a list of numbers and rejects with the host's error", async () => {
    const handler = {
      postMessage: vi.fn(async () => ({ status: "error", value: "forbidden path: /x" })),
    };
    const { invoke } = appPage({ handler });
    await expect(invoke("plugin:fs|write_text_file", new Uint8Array([0, 255]))).rejects.toBe(
      "forbidden path: /x",
    );
    expect(handler.postMessage.mock.calls[0][0]).toMatchObject({ raw: true, payload: [0, 255] });
  });

  it("rejects when the host lets the call go without a reply", async () => {
    const { invoke } = appPage({ handler: { postMessage: async () => undefined } });
    await expect(invoke("greet", {})).rejects.toBe("the message channel gave no reply");
  });

  it("rejects with a transport error when no relay runs in the document", async () => {
    const { invoke } = appPage();
    await expect(invoke("greet", {})).rejects.toBe("no message channel");
  });
});
