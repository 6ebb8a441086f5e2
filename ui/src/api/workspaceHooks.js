// What the host asks the page before it closes the window or reloads the app
// page: how many documents hold unsaved changes, and to save them all. The host
// calls these through `window.__kolvaneWorkspace` with a deadline of its own.

/** Installs the hooks; returns the function that takes them away again. */
export function exposeWorkspace({ changedDocuments, saveChangedDocuments }) {
  const hooks = Object.freeze({ changedDocuments, saveChangedDocuments });
  Object.defineProperty(window, "__kolvaneWorkspace", { value: hooks, configurable: true });
  return () => {
    if (window.__kolvaneWorkspace === hooks) delete window.__kolvaneWorkspace;
  };
}
