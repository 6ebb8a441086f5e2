import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import { defineComponent, h } from "vue";
import App from "../src/App.vue";
import FileExplorer from "../src/components/FileExplorer.vue";
import { deferred, installHost, silenceConsoleError } from "./support/host.js";

// The real editor is tested on its own; here a stand-in that only shows what
// App gives it and lets the test emit what the editor would.
const KolEditorStub = defineComponent({
  name: "KolEditor",
  props: { modelValue: { type: String, required: true } },
  emits: ["update:modelValue", "save"],
  render() {
    return h("div", { class: "kol-editor-stub" }, this.modelValue);
  },
});

const FILES = { "/n/A.md": "alpha", "/n/B.md": "beta", "/n/C.md": "gamma" };

let wrapper;

async function mountApp(hostOptions = {}) {
  const host = installHost({ files: FILES, ...hostOptions });
  wrapper = mount(App, {
    global: { stubs: { KolEditor: KolEditorStub } },
    attachTo: document.body,
  });
  await flushPromises();
  return host;
}

async function open(path, name = path.split("/").pop()) {
  wrapper.findComponent(FileExplorer).vm.$emit("fileOpened", path, name);
  await flushPromises();
}

const editor = () => wrapper.findComponent(KolEditorStub);
const tabNames = () => wrapper.findAll(".tab .tab-name").map((t) => t.text());
const activeName = () => wrapper.find(".tab.active .tab-name")?.text();
const toast = () => wrapper.find(".toast-container .toast");

async function edit(text) {
  editor().vm.$emit("update:modelValue", text);
  await flushPromises();
}

function pressKey(init) {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  document.body.dispatchEvent(event);
  return event;
}

async function save() {
  editor().vm.$emit("save");
  await flushPromises();
}

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
  vi.useRealTimers();
});

describe("opening files", () => {
  it("starts with the empty workspace", async () => {
    await mountApp();
    expect(wrapper.find(".tab-bar").exists()).toBe(false);
    expect(wrapper.find(".empty-workspace .empty-message h1").text()).toBe("KolVane");
    expect(wrapper.find(".empty-message p").text()).toBe(
      "Wähle links eine Datei aus oder öffne einen Ordner, um zu beginnen.",
    );
  });

  it("opens a file in a new, active, clean tab", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await open("/n/B.md");
    expect(tabNames()).toEqual(["A.md", "B.md"]);
    expect(activeName()).toBe("B.md");
    expect(editor().props("modelValue")).toBe("beta");
    expect(wrapper.find(".editor-wrapper-inner .kol-editor-stub").exists()).toBe(true);
    expect(wrapper.find(".empty-workspace").exists()).toBe(false);
    expect(host.calls("plugin:fs|read_text_file")).toHaveLength(2);
  });

  it("only activates a path that already has a tab, without reading again", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await edit("alpha edited");
    await open("/n/B.md");
    host.files["/n/A.md"] = "changed on disk";
    await open("/n/A.md", "other name");
    expect(tabNames()).toEqual(["A.md •", "B.md"]);
    expect(activeName()).toBe("A.md •");
    expect(editor().props("modelValue")).toBe("alpha edited");
    expect(host.calls("plugin:fs|read_text_file")).toHaveLength(2);
  });

  it("opens one tab for two opens of a path whose read is still under way", async () => {
    const host = await mountApp();
    const read = deferred();
    host.on("plugin:fs|read_text_file", () => read.promise);
    await open("/n/A.md");
    await open("/n/A.md");
    read.resolve(new TextEncoder().encode("alpha"));
    await flushPromises();
    expect(tabNames()).toEqual(["A.md"]);
    expect(host.calls("plugin:fs|read_text_file")).toHaveLength(1);
  });

  it("opens two tabs for paths that differ in case or separator", async () => {
    await mountApp({ files: { "/n/A.md": "1", "/n/a.md": "2", "/n//A.md": "3" } });
    await open("/n/A.md");
    await open("/n/a.md");
    await open("/n//A.md", "A.md");
    expect(tabNames()).toEqual(["A.md", "a.md", "A.md"]);
  });

  it("adds no tab when the read fails and keeps the active tab", async () => {
    await mountApp();
    const error = silenceConsoleError();
    await open("/n/A.md");
    await open("/n/B.md");
    await wrapper.findAll(".tab")[0].trigger("click");
    await open("/secret/x.md");
    expect(tabNames()).toEqual(["A.md", "B.md"]);
    expect(activeName()).toBe("A.md");
    expect(error).toHaveBeenCalledWith("Could not read file", "forbidden path: /secret/x.md");
  });
});

describe("closing tabs", () => {
  it.each([
    // active tab, tab closed, active afterwards
    ["B.md", 0, "C.md"],
    ["C.md", 0, "C.md"],
    ["B.md", 1, "C.md"],
    ["C.md", 2, "B.md"],
    ["A.md", 2, "A.md"],
  ])("with %s active, closing tab %i leaves %s active", async (active, closed, expected) => {
    await mountApp();
    for (const path of Object.keys(FILES)) await open(path);
    await wrapper
      .findAll(".tab")
      .find((t) => t.text().startsWith(active))
      .trigger("click");
    await wrapper.findAll(".close-btn")[closed].trigger("click");
    expect(tabNames()).toHaveLength(2);
    expect(activeName()).toBe(expected);
    expect(editor().props("modelValue")).toBe(FILES[`/n/${expected}`]);
  });

  it("closing the only, unchanged tab asks nothing and shows the empty workspace", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await wrapper.find(".close-btn").trigger("click");
    await flushPromises();
    expect(wrapper.vm.activeTabIndex).toBe(-1);
    expect(wrapper.find(".tab-bar").exists()).toBe(false);
    expect(wrapper.find(".empty-workspace").exists()).toBe(true);
    expect(host.calls("plugin:dialog|message")).toEqual([]);
  });

  // The dialog answers the index of the button: Speichern, Verwerfen, Abbrechen;
  // null when it was closed with Escape.
  it.each([
    ["Speichern", 0, ["B.md"], ["unsaved"]],
    ["Verwerfen", 1, ["B.md"], []],
    ["Abbrechen", 2, ["A.md •", "B.md"], []],
    ["Escape", null, ["A.md •", "B.md"], []],
  ])("closing a changed tab asks first; %s", async (_, answer, tabsAfter, written) => {
    const host = await mountApp();
    host.on("plugin:dialog|message", () => answer);
    await open("/n/A.md");
    await edit("unsaved");
    await open("/n/B.md");
    await wrapper.findAll(".close-btn")[0].trigger("click");
    await flushPromises();
    expect(host.calls("plugin:dialog|message").map(([, args]) => args)).toEqual([
      {
        message: "Änderungen an „A.md“ speichern?",
        title: "Ungespeicherte Änderungen",
        kind: "warning",
        buttons: ["_Speichern", "_Verwerfen", "_Abbrechen"],
      },
    ]);
    expect(tabNames()).toEqual(tabsAfter);
    expect(host.writes.map((w) => w.text)).toEqual(written);
  });

  it("keeps a changed tab whose save fails, says why, and asks only once while the question is up", async () => {
    const host = await mountApp();
    silenceConsoleError();
    const answer = deferred();
    host.on("plugin:dialog|message", () => answer.promise);
    host.on("plugin:fs|write_text_file", () => Promise.reject("Permission denied"));
    await open("/n/A.md");
    await edit("unsaved");
    await wrapper.find(".close-btn").trigger("click");
    await wrapper.find(".close-btn").trigger("click");
    answer.resolve(0);
    await flushPromises();
    expect(host.calls("plugin:dialog|message")).toHaveLength(1);
    expect(tabNames()).toEqual(["A.md •"]);
    expect(toast().text()).toBe("Speichern fehlgeschlagen: Permission denied");
  });

  it("re-creates the editor when the active path changes, and only then", async () => {
    await mountApp();
    await open("/n/A.md");
    const first = editor().vm.$.uid;
    await edit("alpha 2");
    expect(editor().vm.$.uid).toBe(first);
    await open("/n/B.md");
    expect(editor().vm.$.uid).not.toBe(first);
    await wrapper.findAll(".tab")[0].trigger("click");
    expect(editor().props("modelValue")).toBe("alpha 2");
  });
});

describe("editing and saving", () => {
  it("marks a tab changed on a different text only, and keeps it so after an undo", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await edit("alpha");
    expect(tabNames()).toEqual(["A.md"]);
    await edit("alpha!");
    expect(tabNames()).toEqual(["A.md •"]);
    await edit("alpha");
    expect(tabNames()).toEqual(["A.md •"]);
    await save();
    expect(host.writes.map((w) => w.text)).toEqual(["alpha"]);
    expect(tabNames()).toEqual(["A.md"]);
    expect(toast().text()).toBe("Dokument gespeichert");
  });

  it("saving an unchanged tab writes nothing and says so", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await save();
    expect(host.writes).toEqual([]);
    expect(toast().text()).toBe("Keine Änderungen zum Speichern");
  });

  it("saving with no tab does nothing", async () => {
    const host = await mountApp();
    pressKey({ key: "s", ctrlKey: true });
    await flushPromises();
    expect(host.calls("plugin:fs|write_text_file")).toEqual([]);
    expect(wrapper.find(".toast-container").exists()).toBe(false);
  });

  it.each([
    ["a service's error text", "disk full", "disk full"],
    ["an Error", new Error("no bridge"), "no bridge"],
  ])("a failed write keeps the tab changed and says so with %s", async (_, failure, reason) => {
    const host = await mountApp();
    const error = silenceConsoleError();
    await open("/n/A.md");
    await edit("new");
    host.on("plugin:fs|write_text_file", () => Promise.reject(failure));
    await save();
    expect(error).toHaveBeenCalledWith("Could not save file", failure);
    expect(tabNames()).toEqual(["A.md •"]);
    expect(toast().text()).toBe(`Speichern fehlgeschlagen: ${reason}`);
  });

  it("saves the tab it started with when another becomes active meanwhile", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await open("/n/B.md");
    await edit("beta 2");
    const write = deferred();
    host.on("plugin:fs|write_text_file", () => write.promise);
    await save();
    await wrapper.findAll(".tab")[0].trigger("click");
    write.resolve(null);
    await flushPromises();
    expect(tabNames()).toEqual(["A.md", "B.md"]);
  });
});

describe("saves racing with edits", () => {
  function holdWrites(host) {
    const pending = [];
    host.on("plugin:fs|write_text_file", (body, options) => {
      const write = deferred();
      pending.push({ text: new TextDecoder().decode(body), headers: options.headers, ...write });
      return write.promise;
    });
    return pending;
  }

  it("an edit during a pending write keeps the tab changed", async () => {
    const host = await mountApp();
    const pending = holdWrites(host);
    await open("/n/A.md");
    await edit("one");
    await save();
    await edit("two");
    pending[0].resolve(null);
    await flushPromises();
    expect(pending.map((w) => w.text)).toEqual(["one"]);
    expect(tabNames()).toEqual(["A.md •"]);
    expect(toast().text()).toBe("Dokument gespeichert");
  });

  it("two saves run one after another and the latest text wins", async () => {
    const host = await mountApp();
    const pending = holdWrites(host);
    await open("/n/A.md");
    await edit("one");
    await save();
    await edit("two");
    await save();
    expect(pending.map((w) => w.text)).toEqual(["one"]); // the second waits
    pending[0].resolve(null);
    await flushPromises();
    expect(pending.map((w) => w.text)).toEqual(["one", "two"]);
    expect(tabNames()).toEqual(["A.md •"]);
    pending[1].resolve(null);
    await flushPromises();
    expect(tabNames()).toEqual(["A.md"]);
  });

  it("an undo back to the first saved text does not hide a later save still to come", async () => {
    const host = await mountApp();
    const pending = holdWrites(host);
    await open("/n/A.md");
    await edit("one");
    await save();
    await edit("two");
    await save();
    await edit("one");
    pending[0].resolve(null);
    await flushPromises();
    pending[1].resolve(null);
    await flushPromises();
    // The file now holds "two" while the tab holds "one".
    expect(tabNames()).toEqual(["A.md •"]);
  });

  it("a failed first write does not stop the next one", async () => {
    const host = await mountApp();
    const pending = holdWrites(host);
    silenceConsoleError();
    await open("/n/A.md");
    await edit("one");
    await save();
    await edit("two");
    await save();
    pending[0].reject("busy");
    await flushPromises();
    pending[1].resolve(null);
    await flushPromises();
    expect(pending.map((w) => w.text)).toEqual(["one", "two"]);
    expect(tabNames()).toEqual(["A.md"]);
  });
});

describe("what the host asks before it closes or reloads", () => {
  const hooks = () => window.__kolvaneWorkspace;

  it("counts the changed tabs and saves them all", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await edit("alpha 2");
    await open("/n/B.md");
    await open("/n/C.md");
    await edit("gamma 2");
    expect(hooks().changedDocuments()).toBe(2);
    await expect(hooks().saveChangedDocuments()).resolves.toBe(true);
    expect(host.writes.map((w) => [w.path, w.text])).toEqual([
      ["/n/A.md", "alpha 2"],
      ["/n/C.md", "gamma 2"],
    ]);
    expect(hooks().changedDocuments()).toBe(0);
  });

  it("answers false when a save fails, after trying every tab", async () => {
    const host = await mountApp();
    silenceConsoleError();
    await open("/n/A.md");
    await edit("alpha 2");
    await open("/n/B.md");
    await edit("beta 2");
    host.on("plugin:fs|write_text_file", (body, { headers }) =>
      headers.path.includes("A.md") ? Promise.reject("gone") : null,
    );
    await expect(hooks().saveChangedDocuments()).resolves.toBe(false);
    expect(tabNames()).toEqual(["A.md •", "B.md"]);
    expect(host.calls("plugin:fs|write_text_file")).toHaveLength(2);
  });

  it("are gone once the app is unmounted", async () => {
    await mountApp();
    expect(hooks()).toBeDefined();
    wrapper.unmount();
    wrapper = undefined;
    expect(hooks()).toBeUndefined();
  });
});

describe("a file emptied by ➕ while it is open", () => {
  async function createOver(host, path) {
    host.on("plugin:dialog|open", () => "/n");
    host.on("plugin:fs|read_dir", () => []);
    await wrapper.find(".open-btn").trigger("click");
    await flushPromises();
    host.on("plugin:dialog|save", () => path);
    await wrapper.find(".new-btn").trigger("click");
    await flushPromises();
  }

  it("shows what is now on disk in its tab, which stays where it was", async () => {
    const host = await mountApp();
    await open("/n/A.md");
    await open("/n/B.md");
    await createOver(host, "/n/A.md");
    expect(host.files["/n/A.md"]).toBe("");
    expect(tabNames()).toEqual(["A.md", "B.md"]);
    expect(activeName()).toBe("A.md");
    expect(editor().props("modelValue")).toBe("");
    expect(host.calls("plugin:dialog|message")).toEqual([]);
  });

  it.each([
    ["Speichern", 0, ["unsaved", ""], ""],
    ["Verwerfen", 1, [""], ""],
    ["Abbrechen", 2, [], "alpha"],
  ])("with unsaved changes asks first; %s", async (_, answer, written, disk) => {
    const host = await mountApp();
    host.on("plugin:dialog|message", () => answer);
    await open("/n/A.md");
    await edit("unsaved");
    await createOver(host, "/n/A.md");
    expect(host.calls("plugin:dialog|message")[0][1].message).toBe(
      "Änderungen an „A.md“ speichern?",
    );
    expect(host.writes.map((w) => w.text)).toEqual(written);
    expect(host.files["/n/A.md"]).toBe(disk);
    expect(tabNames()).toEqual([answer === 2 ? "A.md •" : "A.md"]);
    expect(editor().props("modelValue")).toBe(answer === 2 ? "unsaved" : "");
  });
});

describe("toast", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("shows for 2,000 ms after the latest message, replacing the text in place", async () => {
    await mountApp();
    await open("/n/A.md");
    await save();
    const container = wrapper.find(".toast-container").element;
    await vi.advanceTimersByTimeAsync(1500);
    await edit("x");
    await save();
    expect(toast().text()).toBe("Dokument gespeichert");
    expect(wrapper.find(".toast-container").element).toBe(container);
    await vi.advanceTimersByTimeAsync(1999);
    expect(toast().exists()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(wrapper.find(".toast-container").exists()).toBe(false);
  });
});

describe("save shortcut", () => {
  it.each([
    [{ key: "s", ctrlKey: true }, true],
    [{ key: "s", metaKey: true }, true],
    [{ key: "s", ctrlKey: true, altKey: true }, true],
    [{ key: "S", ctrlKey: true, shiftKey: true }, false],
    [{ key: "S", ctrlKey: true }, false],
    [{ key: "s" }, false],
    [{ key: "x", ctrlKey: true }, false],
  ])("%j saves: %s", async (init, saves) => {
    const host = await mountApp();
    await open("/n/A.md");
    await edit("changed");
    const event = pressKey(init);
    await flushPromises();
    expect(event.defaultPrevented).toBe(saves);
    expect(host.writes).toHaveLength(saves ? 1 : 0);
  });

  it("is not handled before the initial load has finished, then once", async () => {
    const initial = deferred();
    const host = installHost({ files: FILES });
    host.on("get_initial_file", () => initial.promise);
    wrapper = mount(App, { global: { stubs: { KolEditor: KolEditorStub } } });
    await flushPromises();
    expect(pressKey({ key: "s", ctrlKey: true }).defaultPrevented).toBe(false);
    initial.resolve("/n/A.md");
    await flushPromises();
    expect(tabNames()).toEqual(["A.md"]);
    await edit("changed");
    pressKey({ key: "s", ctrlKey: true });
    await flushPromises();
    expect(host.writes).toHaveLength(1);
  });
});

describe("initial file", () => {
  it.each([
    ["/", "/n/A.md", "A.md"],
    ["\\", "C:\\n\\A.md", "A.md"],
    ["\\", "C:/n/A.md", "C:/n/A.md"],
  ])("with separator %j opens %j as %j", async (separator, path, name) => {
    const host = await mountApp({ separator, initialFile: path, files: { [path]: "text" } });
    expect(tabNames()).toEqual([name]);
    expect(editor().props("modelValue")).toBe("text");
    expect(host.calls("plugin:fs|read_text_file")[0][1]).toEqual({ path });
  });

  it.each([null, ""])("%j opens no tab", async (initialFile) => {
    const host = await mountApp({ initialFile });
    expect(wrapper.find(".empty-workspace").exists()).toBe(true);
    expect(host.calls("plugin:fs|read_text_file")).toEqual([]);
  });

  it("a failing command is logged and the shortcut still comes", async () => {
    const error = silenceConsoleError();
    const host = installHost({ files: FILES });
    host.on("get_initial_file", () => Promise.reject("refused"));
    wrapper = mount(App, { global: { stubs: { KolEditor: KolEditorStub } } });
    await flushPromises();
    expect(error).toHaveBeenCalledWith("Fehler beim Laden der initialen Datei:", "refused");
    expect(pressKey({ key: "s", ctrlKey: true }).defaultPrevented).toBe(true);
  });

  it("a failing read of it is logged once and the shortcut still comes", async () => {
    const error = silenceConsoleError();
    await mountApp({ initialFile: "/gone.md" });
    expect(error).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith("Could not read file", "forbidden path: /gone.md");
    expect(pressKey({ key: "s", metaKey: true }).defaultPrevented).toBe(true);
  });
});
