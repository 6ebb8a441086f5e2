// App with the real editor: what the user sees across tab switches and modes.
import { afterEach, expect, it } from "vitest";
import { flushPromises, mount } from "@vue/test-utils";
import App from "../src/App.vue";
import FileExplorer from "../src/components/FileExplorer.vue";
import { installHost } from "./support/host.js";

let wrapper;

afterEach(() => {
  wrapper?.unmount();
  wrapper = undefined;
});

async function open(path) {
  wrapper.findComponent(FileExplorer).vm.$emit("fileOpened", path, path.slice(3));
  await flushPromises();
}

const tabNames = () => wrapper.findAll(".tab .tab-name").map((t) => t.text());

it("switching tabs without editing keeps them clean; source mode edits are saved", async () => {
  const host = installHost({ files: { "/n/a.md": "* one\n", "/n/b.md": "# B" } });
  wrapper = mount(App, { attachTo: document.body });
  await flushPromises();
  await open("/n/a.md");
  await open("/n/b.md");
  await wrapper.findAll(".tab")[0].trigger("click");
  await wrapper.findAll(".tab")[1].trigger("click");
  await wrapper.findAll(".tab")[0].trigger("click");
  expect(tabNames()).toEqual(["a.md", "b.md"]);
  expect(wrapper.find(".ProseMirror li").text()).toBe("one");

  // Source mode shows the text as it was read, not in the editor's form.
  await wrapper.find(".toggle-btn").trigger("click");
  expect(tabNames()).toEqual(["a.md", "b.md"]);
  expect(wrapper.find(".markdown-textarea").element.value).toBe("* one\n");
  await wrapper.find(".markdown-textarea").setValue("typed *here*");
  document.body.dispatchEvent(
    new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true }),
  );
  await flushPromises();
  expect(host.writes.map((w) => [w.path, w.text])).toEqual([["/n/a.md", "typed *here*"]]);
  expect(tabNames()).toEqual(["a.md", "b.md"]);
  expect(wrapper.find(".toast").text()).toBe("Dokument gespeichert");

  // A new tab's editor starts in the rich-text view.
  await wrapper.findAll(".tab")[1].trigger("click");
  expect(wrapper.find(".toggle-btn").text()).toBe("Markdown Code anzeigen");
  expect(wrapper.find(".ProseMirror h1").text()).toBe("B");
});
