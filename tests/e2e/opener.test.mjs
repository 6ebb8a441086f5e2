// Links in the real window: qualifying clicks go to the system's default handler. A stand-in
// handler registered in a private data folder records what it was asked to open; no browser
// starts and nothing leaves the machine.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { startEditor, waitFor } from "./harness.mjs";

const schemes = ["http", "https", "mailto", "tel"];
let folder;
let opened;
let editor;

// GIO finds default handlers through XDG_DATA_HOME/applications and mimeapps.list in
// XDG_CONFIG_HOME, and through XDG_DATA_DIRS/applications. The system's data folders stay
// visible (schemas, icons, MIME data) except their applications, so a browser installed on the
// machine can never be picked instead of the stand-in.
function standInHandler() {
  folder = mkdtempSync(join(tmpdir(), "kolvane-opener-"));
  opened = join(folder, "opened.txt");
  const data = join(folder, "data");
  const config = join(folder, "config");
  const system = join(folder, "system");
  for (const dir of [join(data, "applications"), config, system]) mkdirSync(dir, { recursive: true });
  for (const entry of readdirSync("/usr/share")) if (entry !== "applications") symlinkSync(join("/usr/share", entry), join(system, entry));

  const recorder = join(folder, "record-url");
  writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(recorder, 0o755);
  writeFileSync(
    join(data, "applications", "kolvane-e2e-opener.desktop"),
    [
      "[Desktop Entry]",
      "Type=Application",
      "Name=kolvane e2e stand-in",
      `Exec=${recorder} %u`,
      "NoDisplay=true",
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join("")}`,
      "",
    ].join("\n"),
  );
  writeFileSync(
    join(config, "mimeapps.list"),
    ["[Default Applications]", ...schemes.map((s) => `x-scheme-handler/${s}=kolvane-e2e-opener.desktop`), ""].join("\n"),
  );
  return { XDG_DATA_HOME: data, XDG_CONFIG_HOME: config, XDG_DATA_DIRS: system };
}

const recorded = () => (existsSync(opened) ? readFileSync(opened, "utf8").split("\n").filter(Boolean) : []);

before(async () => {
  const env = standInHandler();
  // The same lookup as the editor's, from outside: the stand-in must be the only choice.
  for (const scheme of schemes) {
    const query = spawnSync("gio", ["mime", `x-scheme-handler/${scheme}`], {
      encoding: "utf8",
      timeout: 20000,
      env: { ...process.env, ...env },
    });
    assert.match(query.stdout, /Default application for .*: kolvane-e2e-opener\.desktop/, query.stdout + query.stderr);
    assert.doesNotMatch(query.stdout, /chromium|firefox/i);
  }
  editor = await startEditor({ env });
  // Test links sit on top of the page. A listener registered after the opener's takes away
  // every default action, so that no click can ever navigate the window.
  await editor.driver.executeScript(`
    const box = document.createElement("div");
    box.id = "e2e-links";
    box.style.cssText = "position:fixed;left:0;top:0;z-index:2147483647;background:#fff;padding:8px";
    box.innerHTML = '<a id="blank-link" target="_blank" href="https://example.org/">Beispiel</a>';
    document.body.append(box);
    window.addEventListener("click", (event) => event.preventDefault());`);
});

after(async () => {
  await editor?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test('a click on a target="_blank" https link opens it with the default handler', async () => {
  const start = await editor.driver.getCurrentUrl();
  await editor.driver.findElement(By.id("blank-link")).click();
  await waitFor(() => recorded().includes("https://example.org/"), {
    timeout: 20000,
    what: "the stand-in handler to be asked for https://example.org/",
  });
  assert.deepEqual(recorded(), ["https://example.org/"]);
  assert.equal(await editor.driver.getCurrentUrl(), start, "the window stays on its page");
});

// Which clicks the page sends to the opener. Each case's click is followed by a click that
// always qualifies; both go out in click order, so once the second has been sent, the first
// has been sent too or never will be.
const clicks = [
  { name: "https with target _blank", href: "https://example.org/a", sent: "https://example.org/a" },
  { name: "http with target _blank", href: "http://example.org/b?q=1#x", sent: "http://example.org/b?q=1#x" },
  { name: "mailto", href: "mailto:post@example.org", sent: "mailto:post@example.org" },
  { name: "tel", href: "tel:+49301234567", sent: "tel:+49301234567" },
  { name: "the URL's full text, normalised", href: "HTTPS://Example.ORG", sent: "https://example.org/" },
  { name: "a click on an element inside the link", href: "https://example.org/c", inner: true, sent: "https://example.org/c" },
  { name: "a link inside a shadow root", href: "https://example.org/d", shadow: true, sent: "https://example.org/d" },
  { name: "no target, Ctrl held", href: "https://example.org/e", target: null, event: { ctrlKey: true }, sent: "https://example.org/e" },
  { name: "no target, Shift held", href: "https://example.org/f", target: null, event: { shiftKey: true }, sent: "https://example.org/f" },
  { name: "no target, no modifier", href: "https://example.org/g", target: null },
  { name: "target _self", href: "https://example.org/h", target: "_self" },
  { name: "Meta held", href: "https://example.org/i", event: { metaKey: true } },
  { name: "Alt held", href: "https://example.org/j", event: { altKey: true } },
  { name: "not the primary button", href: "https://example.org/k", event: { button: 1 } },
  { name: "default already prevented", href: "https://example.org/l", prevented: true },
  { name: "ftp", href: "ftp://example.org/m" },
  { name: "a page-relative link", href: "/assets/n" },
  { name: "no href", href: null },
];

// Records every open_url the page sends. The bridge keeps its own fetch, out of the page's
// reach, so the calls are sent over the fallback channel instead (a policy that forbids the
// page's connections fails the bridge's fetch), whose requests are events on the document.
async function watchOpenUrl() {
  await editor.driver.executeScript(`
    window.__openUrlSent = [];
    const policy = document.createElement("meta");
    policy.httpEquiv = "Content-Security-Policy";
    policy.content = "connect-src 'none'";
    document.head.append(policy);
    document.addEventListener("kolvane-bridge-request", (event) => {
      const request = JSON.parse(event.detail);
      if (request.cmd === "plugin:opener|open_url") window.__openUrlSent.push(request.payload.url);
    });`);
}

test("the opener sends exactly the qualifying clicks", async (t) => {
  await watchOpenUrl();
  for (const c of clicks) {
    await t.test(c.name, async () => {
      await editor.driver.executeScript(
        `const [c] = arguments;
         window.__openUrlSent.length = 0;
         const box = document.getElementById("e2e-links");
         const link = document.createElement("a");
         if (c.href !== null) link.setAttribute("href", c.href);
         const target = c.target === undefined ? "_blank" : c.target;
         if (target !== null) link.target = target;
         link.innerHTML = "<span>Link</span>";
         if (c.prevented) link.addEventListener("click", (event) => event.preventDefault());
         let host = link;
         if (c.shadow) {
           host = document.createElement("div");
           host.attachShadow({ mode: "open" }).append(link);
         }
         box.append(host);
         const clicked = c.inner ? link.firstChild : link;
         clicked.dispatchEvent(new MouseEvent("click", { bubbles: true, composed: true, cancelable: true, button: 0, ...c.event }));
         host.remove();
         const sentinel = document.createElement("a");
         sentinel.target = "_blank";
         sentinel.href = "https://example.org/sentinel";
         box.append(sentinel);
         sentinel.dispatchEvent(new MouseEvent("click", { bubbles: true, composed: true, cancelable: true }));
         sentinel.remove();`,
        c,
      );
      const sent = await waitFor(
        async () => {
          const list = await editor.driver.executeScript("return window.__openUrlSent.slice()");
          return list.includes("https://example.org/sentinel") && list;
        },
        { timeout: 20000, what: "the sentinel click to be sent" },
      );
      assert.deepEqual(sent, [...(c.sent ? [c.sent] : []), "https://example.org/sentinel"]);
    });
  }
  // Every sent link reached the stand-in handler.
  const expected = clicks.filter((c) => c.sent).map((c) => c.sent);
  await waitFor(() => expected.every((url) => recorded().includes(url)), {
    timeout: 30000,
    what: `the stand-in handler to record ${expected.join(", ")}`,
  });
});
