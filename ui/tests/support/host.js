// A stand-in for the host: files and folders in memory, answered through the
// same `window.__KOLVANE__.invoke` the page uses in the real window.
import { vi } from "vitest";

export const utf8 = (text) => new TextEncoder().encode(text);

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function installHost({
  separator = "/",
  files = {},
  folders = {},
  initialFile = null,
} = {}) {
  const host = {
    files: { ...files },
    folders: { ...folders },
    writes: [],
    overrides: {},
    calls(command) {
      return host.invoke.mock.calls.filter(([name]) => name === command);
    },
    // Answers `command` with `answer(args, options)` instead of the default.
    on(command, answer) {
      host.overrides[command] = answer;
    },
  };

  const defaults = {
    get_initial_file: () => initialFile,
    "plugin:fs|read_text_file": ({ path }) => {
      if (!(path in host.files)) throw `forbidden path: ${path}`;
      return utf8(host.files[path]).buffer;
    },
    "plugin:fs|write_text_file": (body, { headers }) => {
      const path = decodeURIComponent(headers.path);
      const text = new TextDecoder().decode(body);
      host.writes.push({ path, text, headers });
      host.files[path] = text;
      return null;
    },
    "plugin:fs|read_dir": ({ path }) => {
      if (!(path in host.folders)) throw `forbidden path: ${path}`;
      return host.folders[path];
    },
    "plugin:dialog|open": () => null,
    "plugin:dialog|save": () => null,
  };

  host.invoke = vi.fn(async (command, args, options) => {
    const answer = host.overrides[command] ?? defaults[command];
    if (!answer) throw `unknown command ${command}`;
    return answer(args, options);
  });
  window.__KOLVANE__ = { invoke: host.invoke, pathSeparator: separator };
  return host;
}

export function silenceConsoleError() {
  return vi.spyOn(console, "error").mockImplementation(() => {});
}
