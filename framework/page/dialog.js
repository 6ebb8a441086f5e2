// Native message boxes in place of the web view's own alert and confirm.
(function () {
  "use strict";
  // Without the bridge (a document of another origin) the web view's own boxes stay.
  const bridge = window.__KOLVANE__;
  if (!bridge) return;
  const invoke = (command, args) => bridge.invoke(command, args);

  // Returns at once: the page does not wait for the box to close.
  window.alert = function (message) {
    invoke("plugin:dialog|message", { message: String(message) });
  };

  window.confirm = async function (message) {
    return invoke("plugin:dialog|confirm", { message: String(message) });
  };
})();
