// Memory over open/close cycles: twenty 32 KB documents opened in tabs from the side panel,
// each shown in the rich-text view, then all closed, sixty times over, in a session of its
// own. Memory that the page keeps for closed tabs piles up from cycle to cycle; what is only
// built once stays at the first cycle's figure. Each mark is taken once the tree is idle and
// its memory has stopped falling, the first as the last: the closed editors are garbage the
// collector takes on timers of its own, and "kept after closing" is what is left after it.
import { untilIdle } from "./cpu.mjs";
import { cycleDocuments } from "./environment.mjs";
import { settledMemoryOfTree } from "./processes.mjs";
import { inPage, openFolderInSidePanel, startSession } from "./session.mjs";

const CYCLES = 60;
const MIB = 1024 * 1024;

async function openAndCloseAll(names) {
  // A timer rather than a message channel: the channels' ports stayed alive in the web
  // process, and closing them made the network process grow instead, by more than the
  // editors did; the 4 ms a nested timer may wait do not matter to a memory figure.
  const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));
  for (const name of names) {
    const entry = [...document.querySelectorAll(".file-item")].find((e) => e.querySelector(".name")?.textContent === name);
    if (!entry) throw new Error(`no side panel entry ${name}`);
    entry.click();
    for (const end = Date.now() + 60000; ; await nextTask()) {
      const active = document.querySelector(".tab.active .tab-name")?.textContent.trim();
      const view = document.querySelector(".editor-area .ProseMirror[contenteditable=true]");
      if (active?.startsWith(name) && view?.editor?.state.doc.childCount > 10) break;
      if (Date.now() > end) throw new Error(`${name} did not open`);
    }
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  }
  while (document.querySelector(".tab")) {
    document.querySelector(".tab .close-btn").click();
    await nextTask();
  }
  return true;
}

async function memory(editor) {
  const { pss, uss, web } = await settledMemoryOfTree(editor);
  return { tree: pss / MIB, uss: uss / MIB, web: web / MIB };
}

export async function tabCycles({ programs, home }) {
  const session = await startSession({ binary: programs.benchScheme, env: home.env });
  try {
    await openFolderInSidePanel(session.driver, home.folder, home.env);
    const names = cycleDocuments.map((d) => d.name);
    const marks = [];
    for (let cycle = 1; cycle <= CYCLES; cycle++) {
      const done = await inPage(session.driver, openAndCloseAll, names);
      if (done?.failed) throw new Error(`cycle ${cycle}: ${done.failed}`);
      if (cycle === 1 || cycle % 20 === 0) {
        await untilIdle(session.editor);
        marks.push({ cycle, ...(await memory(session.editor)) });
      }
    }
    const first = marks[0];
    const last = marks[marks.length - 1];
    const ratio = last.tree / first.tree;
    const line =
      `tab cycles: ours ${last.tree.toFixed(0)} MiB after ${CYCLES} cycles, ` +
      `baseline ${first.tree.toFixed(0)} MiB after the first, ratio ${ratio.toFixed(2)}`;
    return {
      name: "tab cycles",
      unit: "MiB",
      ours: last.tree,
      baseline: first.tree,
      ratio,
      target: 1.1,
      note:
        "PSS of the tree (of it the web process; USS of the tree) after cycle " +
        marks.map((m) => `${m.cycle}: ${m.tree.toFixed(0)} (${m.web.toFixed(0)}; ${m.uss.toFixed(0)})`).join(", "),
      samples: marks,
      line,
    };
  } finally {
    await session.stop();
  }
}
