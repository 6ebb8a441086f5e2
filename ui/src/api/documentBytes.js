// A document's bytes and its text. The tab holds the text with LF line ends
// and no byte-order mark; how the file wrote those is kept beside it and put
// back on save, so a save changes only what the user changed.

const BOM = "\uFEFF";

/** The file's bytes are not UTF-8; such a file is not opened at all. */
export class NotUtf8Error extends Error {
  constructor() {
    super("not valid UTF-8");
    this.name = "NotUtf8Error";
  }
}

/**
 * Bytes to { text, format }. Throws NotUtf8Error instead of replacing bytes,
 * since a save would write the replacement characters back.
 */
export function decodeDocument(bytes) {
  let raw;
  try {
    raw = new TextDecoder("utf-8", { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    throw new NotUtf8Error();
  }
  const bom = raw.startsWith(BOM);
  if (bom) raw = raw.slice(1);
  // CRLF only when every line end is one: a file that mixes them keeps its
  // lone LFs and CRs as they are.
  const crlf = /\r\n/.test(raw) && !/(^|[^\r])\n/.test(raw);
  const text = crlf ? raw.replace(/\r\n/g, "\n") : raw;
  return { text, format: { bom, crlf } };
}

/** Text and format back to the file's bytes. */
export function encodeDocument(text, format = { bom: false, crlf: false }) {
  let raw = format.crlf ? text.replace(/\r?\n/g, "\r\n") : text;
  if (format.bom) raw = BOM + raw;
  return new TextEncoder().encode(raw);
}
