// Links meant for a new window (target "_blank", or Ctrl/Shift held) open in the system's
// default handler instead of the web view.
(function () {
  "use strict";
  // Without the bridge (a document of another origin) links keep the web view's handling.
  const bridge = window.__KOLVANE__;
  if (!bridge) return;
  const external = ["http:", "https:", "mailto:", "tel:"];

  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event
      .composedPath()
      .find((target) => typeof target.nodeName === "string" && target.nodeName.toUpperCase() === "A");
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(anchor.href, window.location.href);
    } catch {
      return;
    }
    if (!external.includes(url.protocol)) return;
    event.preventDefault();
    bridge.invoke("plugin:opener|open_url", { url: url.href });
  });
})();
