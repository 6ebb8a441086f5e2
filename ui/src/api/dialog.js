import { invoke } from "./bridge.js";

/** Native open dialog; answers a path, a list of paths, or null when cancelled. */
export function openDialog(options) {
  return invoke("plugin:dialog|open", { options });
}

/** Native save dialog; answers the chosen path, or null when cancelled. */
export function saveDialog(options) {
  return invoke("plugin:dialog|save", { options });
}
