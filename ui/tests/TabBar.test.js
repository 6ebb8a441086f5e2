import { describe, expect, it } from "vitest";
import { mount } from "@vue/test-utils";
import TabBar from "../src/components/TabBar.vue";

const tabs = [
  { path: "/n/a.md", name: "a.md", content: "", isDirty: false },
  { path: "/n/b.md", name: "b.md", content: "", isDirty: true },
];

function mountBar(activeTabIndex) {
  return mount(TabBar, { props: { tabs: tabs.map((t) => ({ ...t })), activeTabIndex } });
}

describe("TabBar", () => {
  it("shows names, the changed dot and the active tab", () => {
    const bar = mountBar(1);
    const items = bar.findAll(".tab");
    expect(items.map((t) => t.find(".tab-name").text())).toEqual(["a.md", "b.md •"]);
    expect(items[0].find(".tab-name").element.textContent).toBe("a.md ");
    expect(items[1].find(".dirty-dot").text()).toBe("•");
    expect(items[0].find(".dirty-dot").exists()).toBe(false);
    expect(items.map((t) => t.classes("active"))).toEqual([false, true]);
    expect(items[0].find(".close-btn").text()).toBe("×");
  });

  it("marks no tab active at -1", () => {
    expect(mountBar(-1).findAll(".tab.active")).toHaveLength(0);
  });

  it("emits select for a tab click, also on the active tab", async () => {
    const bar = mountBar(1);
    await bar.findAll(".tab")[0].trigger("click");
    await bar.findAll(".tab .tab-name")[1].trigger("click");
    expect(bar.emitted("select")).toEqual([[0], [1]]);
  });

  it("emits only close for the close button", async () => {
    const bar = mountBar(0);
    await bar.findAll(".close-btn")[1].trigger("click");
    expect(bar.emitted("close")).toEqual([[1]]);
    expect(bar.emitted("select")).toBeUndefined();
  });
});
