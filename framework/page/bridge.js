// The page's end of the message bridge: window.__KOLVANE__.invoke(command, args, options).
// The host runs it only in top-level documents of the app origin. It keeps what it relies on
// from document start, before any page script, so nothing the page replaces later sees the key.
(() => {
  const init = window.__KOLVANE_INIT__;
  delete window.__KOLVANE_INIT__;
  if (!init || window.__KOLVANE__) return;
  const invokeKey = init.invokeKey;
  const fetch = window.fetch.bind(window);
  const document = window.document;
  const CustomEvent = window.CustomEvent;
  const dispatch = window.EventTarget.prototype.dispatchEvent.bind(document);
  const listen = window.EventTarget.prototype.addEventListener.bind(document);
  const { stringify, parse } = JSON;
  const { assign, create } = Object;
  const { from: arrayFrom } = Array;
  // Objects WebKit reads the request from: without a prototype, no getter the page puts on
  // Object.prototype is asked for a member and handed the object.
  const bare = (...parts) => assign(create(null), ...parts);

  const callbacks = new Map();
  let nextCallback = 1;
  const register = (fn) => {
    const id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  };
  const settle = (id, value) => {
    const fn = callbacks.get(id);
    if (fn) fn(value);
  };

  class TransportError extends Error {}

  const isByteList = (value) =>
    Array.isArray(value) && value.every((n) => Number.isInteger(n) && n >= 0 && n <= 255);

  // Raw bytes for a byte-like argument, or null for JSON arguments. Blob bodies crash the
  // web process's host side, so they travel as their bytes.
  async function rawBody(args) {
    if (typeof Blob !== "undefined" && args instanceof Blob) args = await args.arrayBuffer();
    if (args instanceof ArrayBuffer) return new Uint8Array(args);
    if (ArrayBuffer.isView(args))
      return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    if (isByteList(args) && args.length > 0) return Uint8Array.from(args);
    return null;
  }

  // The URL parser folds away a path segment "", "." or ".."; such a name goes behind a
  // literal "~", and every "~" of a name is escaped, so the host can undo both.
  const commandPath = (command) => {
    const encoded = encodeURIComponent(command).replace(/~/g, "%7E");
    return /^\.{0,2}$/.test(command) ? "~" + encoded : encoded;
  };

  async function viaFetch(command, raw, args, headers, ok, fail) {
    let response;
    try {
      response = await fetch(
        "bridge://localhost/" + commandPath(command),
        bare({
          method: "POST",
          body: raw ?? stringify(args ?? {}),
          headers: bare(headers, {
            "Content-Type": raw ? "application/octet-stream" : "application/json",
            "Kolvane-Invoke-Key": invokeKey,
            "Kolvane-Callback": String(ok),
            "Kolvane-Error": String(fail),
          }),
        }),
      );
    } catch (e) {
      throw new TransportError(String(e));
    }
    const kind = response.headers.get("Kolvane-Reply");
    if (kind !== "ok" && kind !== "error") throw new TransportError("no bridge reply");
    const type = response.headers.get("Content-Type") || "";
    const value = type.startsWith("application/octet-stream")
      ? await response.arrayBuffer()
      : parse(await response.text());
    settle(kind === "ok" ? ok : fail, value);
  }

  // The fallback channel's handler lives in the relay's own script world; the two meet through
  // events on this document, which no other frame's scripts can reach.
  const pendingMessages = new Map();
  let nextMessage = 1;
  listen("kolvane-bridge-reply", (event) => {
    let reply;
    try {
      reply = parse(event.detail);
    } catch {
      return;
    }
    const resolve = pendingMessages.get(reply?.id);
    if (!resolve) return;
    pendingMessages.delete(reply.id);
    resolve(reply);
  });

  async function viaMessage(command, raw, args, headers, ok, fail) {
    const id = nextMessage++;
    const reply = new Promise((resolve) => pendingMessages.set(id, resolve));
    const detail = stringify({
      id,
      cmd: command,
      headers: { ...headers },
      raw: raw !== null,
      payload: raw ? arrayFrom(raw) : (args ?? {}),
    });
    // The relay takes a request by cancelling its event.
    if (dispatch(new CustomEvent("kolvane-bridge-request", { detail, cancelable: true }))) {
      pendingMessages.delete(id);
      throw new TransportError("no message channel");
    }
    const { status, value } = await reply;
    settle(status === "ok" ? ok : fail, value);
  }

  function invoke(command, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      let ok, fail;
      const done = () => {
        callbacks.delete(ok);
        callbacks.delete(fail);
      };
      ok = register((value) => (done(), resolve(value)));
      fail = register((error) => (done(), reject(error)));
      const headers = options?.headers ?? {};
      rawBody(args)
        .then((raw) =>
          viaFetch(command, raw, args, headers, ok, fail).catch((e) => {
            if (!(e instanceof TransportError)) throw e;
            return viaMessage(command, raw, args, headers, ok, fail);
          }),
        )
        .catch((e) => settle(fail, e instanceof Error ? e.message : e));
    });
  }

  Object.defineProperty(window, "__KOLVANE__", {
    value: Object.freeze({ invoke, pathSeparator: init.pathSeparator }),
    configurable: false,
    writable: false,
  });
})();
