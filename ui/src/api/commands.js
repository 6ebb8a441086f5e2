import { invoke } from "./bridge.js";

/** The file named on the command line, or null. */
export function getInitialFile() {
  return invoke("get_initial_file", {});
}
