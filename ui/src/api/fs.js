import { invoke } from "./bridge.js";
import { decodeDocument, encodeDocument } from "./documentBytes.js";

/** Turns a raw-bytes reply (ArrayBuffer, typed array or list of numbers) into bytes. */
export function replyBytes(reply) {
  if (
    reply instanceof ArrayBuffer ||
    Object.prototype.toString.call(reply) === "[object ArrayBuffer]"
  ) {
    return new Uint8Array(reply);
  }
  if (ArrayBuffer.isView(reply)) {
    return new Uint8Array(reply.buffer, reply.byteOffset, reply.byteLength);
  }
  // The fallback message channel carries bytes as a JSON list of numbers.
  if (Array.isArray(reply) && reply.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) {
    return Uint8Array.from(reply);
  }
  throw new TypeError("read_text_file: the reply holds no bytes");
}

/**
 * Writes `text` as UTF-8 without BOM. The path travels percent-encoded in a
 * header: every byte but A-Z a-z 0-9 - _ . ! ~ * ' ( ) as %XX, which is exactly
 * what encodeURIComponent does. A path with a lone surrogate cannot name the
 * file faithfully; encodeURIComponent then throws and the write is refused.
 */
export async function writeTextFile(path, text) {
  await writeFileBytes(path, new TextEncoder().encode(text));
}

async function writeFileBytes(path, bytes) {
  const headers = { path: encodeURIComponent(path) };
  await invoke("plugin:fs|write_text_file", bytes, { headers });
}

/**
 * Reads a Markdown document: { text, format } as decodeDocument gives them.
 * Bytes that are not UTF-8 reject with NotUtf8Error.
 */
export async function readDocument(path) {
  const reply = await invoke("plugin:fs|read_text_file", { path });
  return decodeDocument(replyBytes(reply));
}

/** Writes a document's text back in the format it was read in. */
export async function writeDocument(path, text, format) {
  await writeFileBytes(path, encodeDocument(text, format));
}

/** Lists a folder: a list of {name, isDirectory, isFile, isSymlink}. */
export function readDir(path) {
  return invoke("plugin:fs|read_dir", { path });
}
