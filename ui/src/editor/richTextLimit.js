// The longest text, in UTF-16 code units, that the rich-text view is built for. Building it
// holds the page still for over a second per MiB on an idle machine here (parsing, then the
// document and its view; bench/README.md), so a longer document opens in source mode and the
// rich-text view waits until the text is short enough.
export const RICH_TEXT_LIMIT = 4 * 1024 * 1024;
