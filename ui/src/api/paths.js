import { pathSeparator } from "./bridge.js";

/** folder + name, with one separator between them. */
export function joinPath(folder, name, separator = pathSeparator()) {
  return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

/** The text after the last separator; the whole path when it holds none. */
export function lastComponent(path, separator = pathSeparator()) {
  return path.slice(path.lastIndexOf(separator) + 1);
}

/**
 * The name shown for a file: its last component, or, when the path ends with
 * the separator, the text after the last "/" (mixed separators on Windows).
 */
export function displayName(path, separator = pathSeparator()) {
  return lastComponent(path, separator) || lastComponent(path, "/");
}
