import { afterEach, describe, expect, it } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import FileExplorer from "../src/components/FileExplorer.vue";
import { deferred, installHost, silenceConsoleError } from "./support/host.js";

const file = (name, extra = {}) => ({
  name,
  isDirectory: false,
  isFile: true,
  isSymlink: false,
  ...extra,
});
const folder = (name) => ({ name, isDirectory: true, isFile: false, isSymlink: false });

let wrapper;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

function mountExplorer(hostOptions) {
  const host = installHost(hostOptions);
  wrapper = mount(FileExplorer);
  return host;
}

async function pickFolder(host, path) {
  host.on("plugin:dialog|open", () => path);
  await wrapper.find(".open-btn").trigger("click");
  await flushPromises();
}

const rows = () =>
  wrapper.findAll(".file-item").map((row) => ({
    icon: row.find(".icon").text(),
    name: row.find(".name").text(),
    dir: row.classes("is-dir"),
  }));
const names = () => rows().map((r) => r.name);

describe("picking a folder", () => {
  it("shows only the button before a folder is picked", () => {
    mountExplorer();
    expect(wrapper.find(".open-btn").text()).toBe("Ordner öffnen");
    expect(wrapper.find(".new-btn").exists()).toBe(false);
    expect(wrapper.find(".current-path").exists()).toBe(false);
    expect(wrapper.find(".file-list").exists()).toBe(false);
  });

  it("asks for a folder and lists it: folders first, each group by locale", async () => {
    const host = mountExplorer({
      folders: {
        "/home/u/notes": [
          file("b.md"),
          file("README.MD"),
          folder("zeta"),
          file("C.md"),
          file("notes.markdown"),
          file("image.png"),
          folder("Alpha.markdown"),
          file("a.md"),
          file("link.md", { isFile: false, isSymlink: true }),
          folder("beta"),
        ],
      },
    });
    await pickFolder(host, "/home/u/notes");
    expect(host.calls("plugin:dialog|open")[0][1]).toEqual({
      options: { directory: true, multiple: false, recursive: true },
    });
    expect(rows()).toEqual([
      { icon: "📁", name: "Alpha.markdown", dir: true },
      { icon: "📁", name: "beta", dir: true },
      { icon: "📁", name: "zeta", dir: true },
      { icon: "📄", name: "a.md", dir: false },
      { icon: "📄", name: "b.md", dir: false },
      { icon: "📄", name: "C.md", dir: false },
      { icon: "📄", name: "link.md", dir: false },
    ]);
    expect(wrapper.find(".current-path").text()).toBe("notes");
    expect(wrapper.find(".current-path").attributes("title")).toBe("/home/u/notes");
    expect(wrapper.find(".new-btn").attributes("title")).toBe("Neue Datei");
    expect(wrapper.find(".new-btn").text()).toBe("➕");
    expect(wrapper.find(".empty-state").exists()).toBe(false);
  });

  it.each([null, ""])("a cancelled picker (%j) changes nothing", async (answer) => {
    const host = mountExplorer();
    await pickFolder(host, answer);
    expect(wrapper.find(".current-path").exists()).toBe(false);
    expect(host.calls("plugin:fs|read_dir")).toEqual([]);
  });

  it("says so when nothing is listed", async () => {
    const host = mountExplorer({ folders: { "/n": [file("x.txt")] } });
    await pickFolder(host, "/n");
    expect(wrapper.find(".empty-state").element.textContent).toBe(
      " Keine Markdown-Dateien gefunden. ",
    );
  });

  it.each([
    // separator, picked folder, header text, row path
    ["\\", "C:\\", "", "C:\\a.md"],
    ["\\", "C:\\notes", "notes", "C:\\notes\\a.md"],
    ["/", "/", "", "/a.md"],
  ])("with %j joins %j and the name", async (separator, picked, header, rowPath) => {
    const host = mountExplorer({ separator, folders: { [picked]: [file("a.md")] } });
    await pickFolder(host, picked);
    expect(wrapper.find(".current-path").text()).toBe(header);
    expect(wrapper.find(".current-path").attributes("title")).toBe(picked);
    await wrapper.find(".file-item").trigger("click");
    expect(wrapper.emitted("fileOpened")).toEqual([[rowPath, "a.md"]]);
  });
});

describe("moving through folders", () => {
  it("enters a folder row and names the new folder at once", async () => {
    const host = mountExplorer({
      folders: { "/n": [folder("sub")], "/n/sub": [file("deep.md")] },
    });
    await pickFolder(host, "/n");
    const listing = deferred();
    host.on("plugin:fs|read_dir", () => listing.promise);
    await wrapper.find(".file-item.is-dir").trigger("click");
    expect(wrapper.find(".current-path").text()).toBe("sub");
    expect(names()).toEqual(["sub"]);
    listing.resolve(host.folders["/n/sub"]);
    await flushPromises();
    expect(names()).toEqual(["deep.md"]);
    expect(host.calls("plugin:fs|read_dir").at(-1)[1]).toEqual({ path: "/n/sub" });
  });

  it("keeps the previous rows when a listing fails", async () => {
    const error = silenceConsoleError();
    const host = mountExplorer({ folders: { "/n": [folder("locked"), file("a.md")] } });
    await pickFolder(host, "/n");
    await wrapper.find(".file-item.is-dir").trigger("click");
    await flushPromises();
    expect(wrapper.find(".current-path").text()).toBe("locked");
    expect(names()).toEqual(["locked", "a.md"]);
    expect(error).toHaveBeenCalledWith("Failed to read directory:", "forbidden path: /n/locked");
  });

  it.each([
    ["the first folder's listing answers last", ["/n/two", "/n/one"]],
    ["the listings answer in order", ["/n/one", "/n/two"]],
  ])("shows the folder entered last when %s", async (_order, answerOrder) => {
    const host = mountExplorer({ folders: { "/n": [folder("one"), folder("two")] } });
    await pickFolder(host, "/n");
    const pending = {};
    host.on("plugin:fs|read_dir", ({ path }) => {
      pending[path] = deferred();
      return pending[path].promise;
    });
    const [one, two] = wrapper.findAll(".file-item");
    await one.trigger("click");
    await two.trigger("click");
    for (const path of answerOrder) {
      pending[path].resolve([file(`${path.slice(3)}.md`)]);
      await flushPromises();
    }
    expect(wrapper.find(".current-path").text()).toBe("two");
    expect(names()).toEqual(["two.md"]);
  });
});

describe("creating a file", () => {
  it.each([
    ["/", "/n", "/n/Unbenannt.md", "/n/sub/Neu.md", "Neu.md"],
    ["\\", "C:\\", "C:\\Unbenannt.md", "D:\\x\\Neu.md", "Neu.md"],
  ])(
    "with %j in %j suggests %j, writes it empty, lists again and opens it",
    async (separator, current, suggested, chosen, name) => {
      const host = mountExplorer({ separator, folders: { [current]: [] } });
      await pickFolder(host, current);
      host.on("plugin:dialog|save", () => chosen);
      host.on("plugin:fs|read_dir", () => [file("Neu.md")]);
      await wrapper.find(".new-btn").trigger("click");
      await flushPromises();
      expect(host.calls("plugin:dialog|save")[0][1]).toEqual({
        options: { defaultPath: suggested, filters: [{ name: "Markdown", extensions: ["md"] }] },
      });
      expect(host.writes).toEqual([
        { path: chosen, text: "", headers: { path: encodeURIComponent(chosen) } },
      ]);
      expect(host.calls("plugin:fs|read_dir").at(-1)[1]).toEqual({ path: current });
      expect(names()).toEqual(["Neu.md"]);
      expect(wrapper.emitted("fileCreated")).toEqual([[chosen, name]]);
    },
  );

  it.each([null, ""])("a cancelled save dialog (%j) writes nothing", async (answer) => {
    const host = mountExplorer({ folders: { "/n": [] } });
    await pickFolder(host, "/n");
    host.on("plugin:dialog|save", () => answer);
    await wrapper.find(".new-btn").trigger("click");
    await flushPromises();
    expect(host.calls("plugin:fs|write_text_file")).toEqual([]);
    expect(host.calls("plugin:fs|read_dir")).toHaveLength(1);
    expect(wrapper.emitted("fileCreated")).toBeUndefined();
  });

  it("a failed write is logged, nothing is listed again and nothing opens", async () => {
    const error = silenceConsoleError();
    const host = mountExplorer({ folders: { "/n": [] } });
    await pickFolder(host, "/n");
    host.on("plugin:dialog|save", () => "/elsewhere/x.md");
    host.on("plugin:fs|write_text_file", () => Promise.reject("forbidden path: /elsewhere/x.md"));
    await wrapper.find(".new-btn").trigger("click");
    await flushPromises();
    expect(error).toHaveBeenCalledWith(
      "Failed to create new file:",
      "forbidden path: /elsewhere/x.md",
    );
    expect(host.calls("plugin:fs|read_dir")).toHaveLength(1);
    expect(wrapper.emitted("fileCreated")).toBeUndefined();
  });

  it("writes nothing when the owner of an open tab keeps the file", async () => {
    const host = installHost({ folders: { "/n": [] } });
    const asked = [];
    wrapper = mount(FileExplorer, {
      props: { beforeFileReplaced: async (path) => (asked.push(path), false) },
    });
    await pickFolder(host, "/n");
    host.on("plugin:dialog|save", () => "/n/a.md");
    await wrapper.find(".new-btn").trigger("click");
    await flushPromises();
    expect(asked).toEqual(["/n/a.md"]);
    expect(host.calls("plugin:fs|write_text_file")).toEqual([]);
    expect(wrapper.emitted("fileCreated")).toBeUndefined();
  });

  it("opens the file even when listing again fails", async () => {
    silenceConsoleError();
    const host = mountExplorer({ folders: { "/n": [] } });
    await pickFolder(host, "/n");
    host.on("plugin:dialog|save", () => "/n/a.md");
    host.on("plugin:fs|read_dir", () => Promise.reject("gone"));
    await wrapper.find(".new-btn").trigger("click");
    await flushPromises();
    expect(wrapper.emitted("fileCreated")).toEqual([["/n/a.md", "a.md"]]);
  });
});
