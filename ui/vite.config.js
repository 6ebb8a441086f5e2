import { defineConfig } from "vite";
import vue from "@vitejs/plugin-vue";
import { pageShape } from "./tools/pageShape.js";

export default defineConfig({
  plugins: [vue(), pageShape()],
  base: "/",
  build: {
    assetsDir: "assets",
    // The output folder is usually outside ui/ (the build tree); a stale
    // bundle left there would be embedded too.
    emptyOutDir: true,
    // Without dynamic imports there is one chunk, so one script and one style
    // sheet, both named after the entry; tools/pageShape.js checks it.
    modulePreload: { polyfill: false },
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.js"],
    setupFiles: ["tests/support/dom.js"],
    restoreMocks: true,
  },
});
