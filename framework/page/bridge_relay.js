// The bridge's fallback channel, run in a script world of the host's own: only here does the
// channel's message handler exist, so the page's scripts, in this frame or any other, cannot
// post to it, and what the relay reports about its frame is what the frame really is.
(() => {
  const init = window.__KOLVANE_RELAY_INIT__;
  delete window.__KOLVANE_RELAY_INIT__;
  const handler = init && window.webkit?.messageHandlers?.[init.handler];
  if (!handler) return;

  const answer = (id, reply) =>
    document.dispatchEvent(
      new CustomEvent("kolvane-bridge-reply", {
        detail: JSON.stringify({
          id,
          status: reply?.status === "ok" ? "ok" : "error",
          value: reply?.value,
        }),
      }),
    );

  document.addEventListener("kolvane-bridge-request", (event) => {
    let request;
    try {
      request = JSON.parse(event.detail);
    } catch {
      return;
    }
    if (typeof request?.id !== "number") return;
    event.preventDefault();
    handler
      .postMessage({
        cmd: request.cmd,
        invokeKey: init.invokeKey,
        headers: request.headers,
        raw: request.raw,
        payload: request.payload,
        frame: { origin: window.location.origin, top: window.top === window },
      })
      .then(
        (reply) =>
          answer(
            request.id,
            reply ?? { status: "error", value: "the message channel gave no reply" },
          ),
        (error) => answer(request.id, { status: "error", value: String(error) }),
      );
  });
})();
