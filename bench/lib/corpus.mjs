// The documents the benchmarks read and edit, generated the same way on every run: a seeded
// generator, no clock and no Math.random.
import { seededRandom } from "../../tests/helpers/seeded_random.mjs";

const WORDS = (
  "der die das und ist nicht ein eine mit auf für von im zu den sich des dem auch als es an " +
  "werden aus er hat dass sie nach wird bei einer um noch wie über so zum war haben nur oder " +
  "aber vor zur bis mehr durch man sein wurde sei prozent hatte kann gegen vom können schon " +
  "wenn habe seine mark ihre dann unter wir soll ich eines jahr zwei jahren diese dieser wieder " +
  "editor markdown datei ordner text absatz liste zitat überschrift fenster seite knoten " +
  "speichern öffnen schließen tabelle zeile spalte wort zeichen schrift format rahmen " +
  "the of and to in is that for it as with was on be by this are from or have an which one " +
  "document paragraph heading quote list item code block link value state render update"
).split(" ");

const LANGUAGES = ["js", "cpp", "sh", "json", ""];
const CODE_LINES = [
  "const value = compute(input, options);",
  "for (const item of items) total += item.size;",
  "if (!ready) return null;",
  "std::vector<std::uint8_t> bytes(size);",
  "cmake --build build -j8",
  '{ "name": "kolvane", "version": "0.1.0" }',
  "while (queue.length > 0) process(queue.shift());",
  "export function join(folder, name) { return folder + '/' + name; }",
];

function sentence(random) {
  const count = random.int(6, 18);
  const words = [];
  for (let i = 0; i < count; i++) {
    let word = random.pick(WORDS);
    const roll = random.next();
    if (roll < 0.04) word = `**${word}**`;
    else if (roll < 0.08) word = `*${word}*`;
    else if (roll < 0.1) word = `\`${word}\``;
    else if (roll < 0.12) word = `[${word}](https://example.org/${random.pick(WORDS)}/${random.int(1, 999)})`;
    else if (roll < 0.13) word = `~~${word}~~`;
    words.push(word);
  }
  const text = words.join(" ");
  return text.charAt(0).toUpperCase() + text.slice(1) + ".";
}

function paragraph(random) {
  const sentences = [];
  for (let i = random.int(2, 6); i > 0; i--) sentences.push(sentence(random));
  return sentences.join(" ");
}

function heading(random) {
  const words = [];
  for (let i = random.int(2, 6); i > 0; i--) words.push(random.pick(WORDS));
  const text = words.join(" ");
  return `${"#".repeat(random.int(1, 3))} ${text.charAt(0).toUpperCase()}${text.slice(1)}`;
}

function list(random, ordered) {
  const items = [];
  for (let i = 1, n = random.int(2, 6); i <= n; i++) items.push(`${ordered ? `${i}.` : "-"} ${sentence(random)}`);
  return items.join("\n");
}

function codeBlock(random) {
  const lines = [];
  for (let i = random.int(2, 10); i > 0; i--) lines.push(random.pick(CODE_LINES));
  return "```" + random.pick(LANGUAGES) + "\n" + lines.join("\n") + "\n```";
}

function quote(random) {
  return `> ${sentence(random)} ${sentence(random)}`;
}

// A Markdown document of about `size` bytes (UTF-8), made of whole blocks and ending in a
// paragraph: headings, paragraphs with inline marks and links, lists, code blocks, quotes
// and the odd rule, in the proportions of a long technical text.
export function markdownDocument(size, seed = 1) {
  const random = seededRandom(seed);
  const blocks = [heading(random)];
  let bytes = Buffer.byteLength(blocks[0]);
  while (bytes < size) {
    const roll = random.next();
    let block;
    if (roll < 0.12) block = heading(random);
    else if (roll < 0.62) block = paragraph(random);
    else if (roll < 0.74) block = list(random, false);
    else if (roll < 0.82) block = list(random, true);
    else if (roll < 0.9) block = codeBlock(random);
    else if (roll < 0.98) block = quote(random);
    else block = "---";
    blocks.push(block);
    bytes += Buffer.byteLength(block) + 2;
  }
  blocks.push(paragraph(random));
  return blocks.join("\n\n");
}

// The large read's text: one 64-byte ASCII line repeated and cut to size, the same bytes the
// bench scheme serves (bench/probes/bench_text.h).
export function benchText(size) {
  const line = "kolvane bench text: the quick brown fox jumps over the lazy dog\n";
  return line.repeat(Math.ceil(size / line.length)).slice(0, size);
}
