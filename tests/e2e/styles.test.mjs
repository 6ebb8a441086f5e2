// The style sheet in the real window: the theme follows the desktop's light or dark
// preference, at start and while the page is open.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { artifacts, ensureDisplay, startEditor, waitFor, withTimeout } from "./harness.mjs";

ensureDisplay();

// The theme variables as colours; a minifier may write #ffffff as #fff, so the page resolves
// each one to its rgb() form.
const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(", ")})`;
const schemes = {
  light: { "--bg-color": "#fcfcfc", "--text-color": "#1a1a1a", "--toolbar-bg": "#ffffff", "--border-color": "#e5e5e5", "--accent-color": "#3b82f6" },
  dark: { "--bg-color": "#121212", "--text-color": "#e4e4e4", "--toolbar-bg": "#1e1e1e", "--border-color": "#333333", "--accent-color": "#60a5fa" },
};

// What the page computes from its style sheet right now.
async function theme(driver) {
  return driver.executeScript(
    `const names = arguments[0];
     const root = getComputedStyle(document.documentElement);
     const probe = document.createElement("span");
     document.body.append(probe);
     const colours = {};
     for (const name of names) {
       probe.style.color = "var(" + name + ")";
       colours[name] = getComputedStyle(probe).color;
     }
     probe.remove();
     return {
       bg: root.getPropertyValue("--bg-color").trim().toLowerCase(),
       colours,
       body: { background: getComputedStyle(document.body).backgroundColor, text: getComputedStyle(document.body).color },
       dark: matchMedia("(prefers-color-scheme: dark)").matches,
       colorScheme: root.colorScheme,
       sheets: [...document.styleSheets].map((s) => s.href).filter(Boolean),
     };`,
    Object.keys(schemes.light),
  );
}

function assertScheme(seen, name) {
  const want = schemes[name];
  assert.equal(seen.bg, want["--bg-color"]);
  assert.deepEqual(seen.colours, Object.fromEntries(Object.entries(want).map(([k, v]) => [k, rgb(v)])), `the ${name} scheme`);
  assert.deepEqual(seen.body, { background: rgb(want["--bg-color"]), text: rgb(want["--text-color"]) });
  assert.equal(seen.dark, name === "dark");
}

// The native window as it is on the screen, taken from outside the process. A small patch in
// the accent colour, added after the page mounted, sits in the corner: once the window shows it
// in the scheme's colour, the mounted page has reached the screen and the picture is worth keeping.
async function captureWindow(editor, name, scheme) {
  await editor.driver.executeScript(`
    if (!document.getElementById("e2e-corner")) {
      const corner = document.createElement("div");
      corner.id = "e2e-corner";
      corner.style.cssText = "position:fixed;right:0;bottom:0;width:6px;height:6px;z-index:2147483647;background:var(--accent-color)";
      document.body.append(corner);
    }`);
  const found = spawnSync("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(editor.appPid()), "--name", "^kolvane$"], {
    encoding: "utf8",
    timeout: 15000,
  });
  const [window] = found.stdout.trim().split("\n").filter(Boolean);
  assert.ok(window, "the editor's window is visible");
  const file = join(artifacts, `${name}.png`);
  const want = schemes[scheme]["--accent-color"].slice(1).toUpperCase();
  let seen;
  await waitFor(
    () => {
      const shot = spawnSync("import", ["-window", window, file], { encoding: "utf8", timeout: 30000 });
      if (shot.status !== 0) throw new Error(shot.stderr);
      seen = spawnSync("convert", [file, "-gravity", "SouthEast", "-crop", "1x1+2+2", "+repage", "-format", "%[hex:p{0,0}]", "info:"], {
        encoding: "utf8",
        timeout: 30000,
      }).stdout.trim();
      return seen === want;
    },
    { timeout: 20000, interval: 250, what: `the window to show the ${scheme} accent colour (last seen ${seen})` },
  );
}

const starts = [
  { name: "light", env: { GTK_THEME: "Adwaita" } },
  { name: "dark", env: { GTK_THEME: "Adwaita:dark" } },
];

for (const { name, env } of starts) {
  test(`the page shows with the ${name} scheme when the desktop starts ${name}`, async () => {
    const editor = await startEditor({ env });
    try {
      await waitFor(async () => (await theme(editor.driver)).bg === schemes[name]["--bg-color"], {
        timeout: 15000,
        what: `the ${name} theme variables`,
      });
      const seen = await theme(editor.driver);
      assertScheme(seen, name);
      assert.equal(seen.colorScheme, "light dark");
      assert.ok(seen.sheets.some((href) => /^app:\/\/localhost\/assets\/.+\.css$/.test(href)), seen.sheets.join(", "));
      await captureWindow(editor, `window-${name}`, name);
    } finally {
      await editor.stop();
    }
  });
}

// An XSETTINGS daemon stands in for the desktop: GTK follows its theme name at run time,
// and a theme name ending in "-dark" is how the dark preference reaches the web view.
function startSettingsDaemon(themeName) {
  const folder = mkdtempSync(join(tmpdir(), "kolvane-xsettings-"));
  const config = join(folder, "xsettingsd.conf");
  const write = (name) => writeFileSync(config, `Net/ThemeName "${name}"\n`);
  write(themeName);
  const daemon = spawn("xsettingsd", ["-c", config], { stdio: ["ignore", "ignore", "pipe"], detached: true });
  let log = "";
  daemon.stderr.on("data", (d) => (log += d));
  const exited = new Promise((resolve) => daemon.on("exit", resolve));
  const stop = () => {
    try {
      process.kill(-daemon.pid, "SIGKILL");
    } catch {}
  };
  process.on("exit", stop);
  return {
    get log() {
      return log;
    },
    async owned() {
      await waitFor(() => /Took ownership of selection/.test(log), { timeout: 10000, what: `xsettingsd to own the settings: ${log}` });
    },
    async switchTo(name) {
      const reloads = (log.match(/Reloading configuration/g) ?? []).length;
      write(name);
      daemon.kill("SIGHUP");
      await waitFor(() => (log.match(/Reloading configuration/g) ?? []).length > reloads, {
        timeout: 10000,
        what: "xsettingsd to reload its settings",
      });
    },
    async stop() {
      stop();
      await withTimeout(exited, 10000, "xsettingsd to end").catch(() => {});
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

let daemon;
after(async () => {
  await daemon?.stop();
});

test("a change of the desktop's dark preference switches the theme without a reload", async () => {
  daemon = startSettingsDaemon("Adwaita");
  await daemon.owned();
  // No GTK_THEME: it would pin the theme and hide the daemon's changes.
  const editor = await startEditor({ env: { GTK_THEME: undefined } });
  try {
    await waitFor(async () => (await theme(editor.driver)).bg === schemes.light["--bg-color"], {
      timeout: 15000,
      what: "the light theme variables",
    });
    assertScheme(await theme(editor.driver), "light");
    // Survives only as long as the document does.
    await editor.driver.executeScript("window.__sameDocument = true");

    for (const [themeName, scheme] of [["Adwaita-dark", "dark"], ["Adwaita", "light"]]) {
      await daemon.switchTo(themeName);
      await waitFor(async () => (await theme(editor.driver)).bg === schemes[scheme]["--bg-color"], {
        timeout: 15000,
        what: `the page to turn ${scheme}; xsettingsd said: ${daemon.log}`,
      });
      assertScheme(await theme(editor.driver), scheme);
      assert.equal(await editor.driver.executeScript("return window.__sameDocument === true"), true, "no reload");
      await captureWindow(editor, `window-${scheme}-at-run-time`, scheme);
    }
  } finally {
    await editor.stop();
    await daemon.stop();
    daemon = undefined;
  }
});
