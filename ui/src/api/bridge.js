// The host injects `window.__KOLVANE__` at document start. It is looked up at
// call time, never cached, so tests can install a stand-in before each case.

function host() {
  const bridge = globalThis.window?.__KOLVANE__;
  if (!bridge || typeof bridge.invoke !== "function") {
    throw new Error("kolframe bridge is not available");
  }
  return bridge;
}

/**
 * Sends one command to the host. Always answers with a promise, also when the
 * bridge is missing or throws before it could send anything.
 */
export function invoke(command, args = {}, options) {
  try {
    return Promise.resolve(host().invoke(command, args, options));
  } catch (error) {
    return Promise.reject(error);
  }
}

/** The host's path separator: "/" on Linux, "\\" on Windows. */
export function pathSeparator() {
  const separator = globalThis.window?.__KOLVANE__?.pathSeparator;
  return separator === "\\" ? "\\" : "/";
}
