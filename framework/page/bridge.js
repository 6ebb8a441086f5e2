// The page's end of the message bridge: window.__KOLVANE__.invoke(command, args, options).
(() => {
  const init = window.__KOLVANE_INIT__;
  delete window.__KOLVANE_INIT__;
  if (!init || window.__KOLVANE__) return;
  const invokeKey = init.invokeKey;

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
    if (ArrayBuffer.isView(args)) return new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
    if (isByteList(args) && args.length > 0) return Uint8Array.from(args);
    return null;
  }

  async function viaFetch(command, raw, args, headers, ok, fail) {
    let response;
    try {
      response = await fetch("bridge://localhost/" + encodeURIComponent(command), {
        method: "POST",
        body: raw ?? JSON.stringify(args ?? {}),
        headers: {
          ...headers,
          "Content-Type": raw ? "application/octet-stream" : "application/json",
          "Kolvane-Invoke-Key": invokeKey,
          "Kolvane-Callback": String(ok),
          "Kolvane-Error": String(fail),
        },
      });
    } catch (e) {
      throw new TransportError(String(e));
    }
    const kind = response.headers.get("Kolvane-Reply");
    if (kind !== "ok" && kind !== "error") throw new TransportError("no bridge reply");
    const type = response.headers.get("Content-Type") || "";
    const value = type.startsWith("application/octet-stream")
      ? await response.arrayBuffer()
      : JSON.parse(await response.text());
    settle(kind === "ok" ? ok : fail, value);
  }

  async function viaMessage(command, raw, args, headers, ok, fail) {
    const handler = window.webkit?.messageHandlers?.kolvaneIpc;
    if (!handler) throw new TransportError("no message channel");
    const reply = await handler.postMessage({
      cmd: command,
      callback: ok,
      error: fail,
      invokeKey,
      headers: { ...headers },
      raw: raw !== null,
      payload: raw ? Array.from(raw) : (args ?? {}),
    });
    settle(reply.status === "ok" ? ok : fail, reply.value);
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
