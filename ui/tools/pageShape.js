// Keeps the built page in the shape the host embeds: the module script before
// the style sheet link in the head, and exactly one script bundle, one style
// sheet and the index document in the output (plus the two images of public/).

const SCRIPT_TAG = /\s*<script type="module" crossorigin src="\/assets\/[^"]+\.js"><\/script>/;
const STYLE_TAG = /\s*<link rel="stylesheet" crossorigin href="\/assets\/[^"]+\.css">/;

export function orderHead(html) {
  const script = html.match(SCRIPT_TAG);
  const style = html.match(STYLE_TAG);
  if (!script || !style) {
    throw new Error("index.html: the built script or style sheet tag is missing");
  }
  if (script.index < style.index) return html;
  const withoutScript = html.replace(SCRIPT_TAG, "");
  return withoutScript.replace(STYLE_TAG, (tag) => script[0] + tag);
}

export function checkBundle(fileNames) {
  const scripts = fileNames.filter((name) => /^assets\/index-[\w-]+\.js$/.test(name));
  const styles = fileNames.filter((name) => /^assets\/index-[\w-]+\.css$/.test(name));
  const others = fileNames.filter(
    (name) => name !== "index.html" && !scripts.includes(name) && !styles.includes(name),
  );
  if (
    scripts.length !== 1 ||
    styles.length !== 1 ||
    others.length > 0 ||
    !fileNames.includes("index.html")
  ) {
    throw new Error(
      `the page build must emit index.html, one script and one style sheet, not: ${fileNames.join(", ")}`,
    );
  }
}

export function pageShape() {
  return {
    name: "kol-page-shape",
    apply: "build",
    enforce: "post",
    transformIndexHtml: { order: "post", handler: orderHead },
    writeBundle(_options, bundle) {
      checkBundle(Object.keys(bundle));
    },
  };
}
