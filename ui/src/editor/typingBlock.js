// WebKitGTK hands the input method the text of the whole editing host on
// every change of the content or the caret, so each keystroke in a long
// document costs time in proportion to the document. Every top-level block
// is therefore an editing host of its own (style.css), and while the user
// types, the document around them is not one: any other key, a click, a
// composition, losing the focus or a selection that is more than a caret
// makes the whole document one editing host again before it acts.
import { Extension } from "@tiptap/core";
import { Plugin, PluginKey, TextSelection } from "@tiptap/pm/state";

export const typingBlockKey = new PluginKey("typingBlock");

// Keys whose default action stays inside the caret's block: characters,
// and deletions (the editor's own commands join blocks at their edges).
function isTypingKey(event) {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return false;
  return event.key.length === 1 || event.key === "Backspace" || event.key === "Delete";
}

const isCaret = (selection) => selection instanceof TextSelection && selection.empty;

function setNarrowed(view, narrowed) {
  if (Boolean(typingBlockKey.getState(view.state)) !== narrowed)
    view.dispatch(view.state.tr.setMeta(typingBlockKey, narrowed).setMeta("addToHistory", false));
  return false;
}

const widen = (view) => setNarrowed(view, false);

export function typingBlockPlugin() {
  return new Plugin({
    key: typingBlockKey,
    state: {
      init: () => false,
      apply(tr, narrowed, _old, state) {
        const meta = tr.getMeta(typingBlockKey);
        return (meta ?? narrowed) && isCaret(state.selection);
      },
    },
    props: {
      attributes: (state) => (typingBlockKey.getState(state) ? { class: "kol-typing" } : {}),
      handleDOMEvents: {
        keydown(view, event) {
          const typing = isTypingKey(event) && view.editable && view.hasFocus();
          return setNarrowed(view, typing && isCaret(view.state.selection));
        },
        mousedown: widen,
        compositionstart: widen,
        dragstart: widen,
        blur: widen,
      },
    },
  });
}

export const TypingBlock = Extension.create({
  name: "typingBlock",
  addProseMirrorPlugins: () => [typingBlockPlugin()],
});
