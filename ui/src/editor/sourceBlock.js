import { Node } from "@tiptap/core";

// A block the rich-text view holds as its Markdown source: front matter, HTML
// blocks and comments, and every block whose editor form would change what
// it means. The user edits its text; it is written back as that text.
export const SourceBlock = Node.create({
  name: "sourceBlock",
  group: "block",
  content: "text*",
  marks: "",
  code: true,
  defining: true,

  parseHTML() {
    return [{ tag: "pre[data-source-block]", preserveWhitespace: "full", priority: 60 }];
  },

  renderHTML() {
    return ["pre", { "data-source-block": "", class: "source-block", spellcheck: "false" }, 0];
  },

  addStorage() {
    return {
      markdown: {
        serialize(state, node) {
          state.text(node.textContent, false);
          state.closeBlock(node);
        },
        parse: {},
      },
    };
  },
});
