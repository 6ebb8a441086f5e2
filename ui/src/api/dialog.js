import { invoke } from "./bridge.js";

/** Native open dialog; answers a path, a list of paths, or null when cancelled. */
export function openDialog(options) {
  return invoke("plugin:dialog|open", { options });
}

/** Native save dialog; answers the chosen path, or null when cancelled. */
export function saveDialog(options) {
  return invoke("plugin:dialog|save", { options });
}

/**
 * Native message box with buttons; answers the index of the button chosen, or
 * null when it was closed without a choice.
 */
export function askDialog(message, { title, kind, buttons }) {
  return invoke("plugin:dialog|message", { message, title, kind, buttons });
}
