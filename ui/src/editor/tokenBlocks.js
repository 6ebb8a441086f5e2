// Editor nodes built straight from markdown-it's tokens, without rendering
// HTML, parsing it and walking the parsed DOM: the nodes that walk gives, the
// same marks, attributes and white space. The schema's own parse rules give
// each node's and mark's type and attributes, read from a small element made
// for the token. A block holding a token the builder does not know, or one
// whose nodes it cannot be sure of, gives null and goes the HTML way.
import { DOMParser as ProseMirrorDOMParser, Fragment } from "@tiptap/pm/model";

// The parse steps of our extensions that this builder does itself.
const KNOWN_DOM_STEPS = new Set(["codeBlock", "taskList", "taskItem"]);

const WHITE = /[ \t\r\n\u000c]+/g;
const LEADING_WHITE = /^[ \t\r\n\u000c]/;
const TRAILING_WHITE = /[ \t\r\n\u000c]+$/;
const CHECKBOX =
  /^<input class="task-list-item-checkbox"( checked="")? disabled="" type="checkbox">$/;

class Unknown extends Error {}
const unknown = () => {
  throw new Unknown();
};

// A parse rule that wants the surrounding nodes is not one to guess at.
const noContext = { matchesContext: unknown };

const hasClass = (token, name) => (token.attrGet("class") ?? "").split(" ").includes(name);

/** A function from one top-level block's tokens to its node, or null; null when it cannot build any. */
export function blockBuilder(editor) {
  const { schema } = editor;
  for (const extension of editor.extensionManager.extensions) {
    if (extension.storage?.markdown?.parse?.updateDOM && !KNOWN_DOM_STEPS.has(extension.name))
      return null;
  }
  const tagRules = ProseMirrorDOMParser.fromSchema(schema).rules.filter((rule) => rule.tag);
  const md = editor.storage.markdown.parser.md;
  const langPrefix = md.options.langPrefix;

  // The rules that can match an element named `name`, in the DOM parser's
  // order: those whose selector names it or no element at all.
  const candidates = new Map();
  function rulesFor(name) {
    if (!candidates.has(name)) {
      const fits = (rule) => {
        const head = /^([a-z][a-z0-9-]*)(.*)$/i.exec(rule.tag);
        return !head || head[2].includes(",") || head[1].toLowerCase() === name;
      };
      candidates.set(name, tagRules.filter(fits));
    }
    return candidates.get(name);
  }

  // The node or mark type and attributes the schema reads from `element`,
  // by the first rule that takes it, as the DOM parser picks one.
  function ruleFor(element) {
    for (const rule of rulesFor(element.localName)) {
      if (!element.matches(rule.tag)) continue;
      if (rule.namespace !== undefined && element.namespaceURI !== rule.namespace) continue;
      if (rule.context) noContext.matchesContext(rule.context);
      const attrs = rule.getAttrs ? rule.getAttrs(element) : rule.attrs;
      if (attrs === false) continue;
      if (rule.ignore || rule.skip || rule.contentElement || rule.getContent) unknown();
      return {
        node: rule.node ? schema.nodes[rule.node] : null,
        mark: rule.mark ? schema.marks[rule.mark] : null,
        attrs: attrs || undefined,
        preserve: rule.preserveWhitespace,
      };
    }
    return null;
  }
  const plain = new Map();
  function plainRule(tag) {
    if (!plain.has(tag)) plain.set(tag, ruleFor(document.createElement(tag)));
    return plain.get(tag);
  }
  function elementOf(tag, attrs) {
    const element = document.createElement(tag);
    for (const [name, value] of attrs ?? []) element.setAttribute(name, value);
    return element;
  }
  function nodeRule(rule) {
    if (!rule?.node || rule.preserve) unknown();
    return rule;
  }

  // A list's element as the HTML way sees it: the task list steps' data
  // attributes, and a paragraph inside when any of its paragraphs shows.
  function listRule(tokens, index) {
    const open = tokens[index];
    const element = elementOf(open.tag, open.attrs);
    if (hasClass(open, "contains-task-list")) {
      if (open.type !== "bullet_list_open") unknown();
      element.setAttribute("data-type", "taskList");
    }
    for (let i = index + 1, depth = 1; depth > 0; i++) {
      depth += tokens[i].nesting;
      if (tokens[i].type === "paragraph_open" && !tokens[i].hidden) {
        element.appendChild(document.createElement("p"));
        break;
      }
    }
    return nodeRule(ruleFor(element));
  }

  function listItemRule(tokens, index) {
    const open = tokens[index];
    if (!hasClass(open, "task-list-item")) return nodeRule(plainRule("li"));
    const element = elementOf("li", []);
    element.setAttribute("data-type", "taskItem");
    const inline = tokens[index + 2];
    const checked = inline?.children?.[0]?.content.includes('checked=""') ?? false;
    element.setAttribute("data-checked", String(checked));
    return nodeRule(ruleFor(element));
  }

  function codeBlockNode(token) {
    const info = token.type === "fence" ? token.info.trim() : "";
    const pre = document.createElement("pre");
    const code = pre.appendChild(document.createElement("code"));
    const language = md.utils
      .unescapeAll(token.info ?? "")
      .trim()
      .split(/\s+/)[0];
    if (language) code.setAttribute("class", langPrefix + language);
    if (info) code.setAttribute("data-info", info);
    const rule = ruleFor(pre);
    if (!rule?.node || rule.preserve !== "full") unknown();
    let text = token.content.replace(/\r\n?/g, "\n");
    if (text.endsWith("\n")) text = text.slice(0, -1);
    return rule.node.create(rule.attrs, text ? schema.text(text) : null);
  }

  // The node for a context's content, as ProseMirror's DOM parser finishes
  // one: trailing white space dropped, what the end still needs filled in,
  // anything else not valid given up.
  function finish(frame) {
    const { content } = frame;
    const last = content[content.length - 1];
    if (!frame.preserve && last?.isText) {
      const white = TRAILING_WHITE.exec(last.text);
      if (white) {
        if (white[0].length === last.text.length) content.pop();
        else content[content.length - 1] = last.withText(last.text.slice(0, -white[0].length));
      }
    }
    let fragment = Fragment.fromArray(content);
    if (!frame.type.validContent(fragment)) {
      const fill = frame.type.contentMatch
        .matchFragment(fragment)
        ?.fillBefore(Fragment.empty, true);
      if (!fill) unknown();
      fragment = fragment.append(fill);
      if (!frame.type.validContent(fragment)) unknown();
    }
    return frame.type.create(frame.attrs, fragment);
  }

  // An inline token's children into `frame` (a paragraph, heading or cell's
  // implied paragraph), as the DOM of their HTML would be read.
  function addInline(frame, parent, children, taskItem) {
    let marks = [];
    const markStack = [];
    let buffer = "";
    let afterBreak = false;

    const nodeBefore = () =>
      frame.content.length > 0 || !frame.implied
        ? frame.content[frame.content.length - 1]
        : parent.content[parent.content.length - 1];
    // As the DOM parser does: outer marks first, each added to the set.
    const markSet = () =>
      marks.reduce(
        (set, mark) => (frame.type.allowsMarkType(mark.type) ? mark.addToSet(set) : set),
        [],
      );
    function flush() {
      if (buffer === "") return;
      let value = buffer.replace(WHITE, " ");
      buffer = "";
      // Outside a text block (a tight list item's text, a cell's) white
      // space alone is dropped.
      if (frame.implied && frame.content.length === 0 && !/\S/.test(value)) return;
      if (LEADING_WHITE.test(value)) {
        const before = nodeBefore();
        if (!before || afterBreak || (before.isText && /[ \t\r\n\u000c]$/.test(before.text)))
          value = value.slice(1);
      }
      if (value) frame.content.push(schema.text(value, markSet()));
      afterBreak = false;
    }
    function leaf(rule) {
      frame.content.push(nodeRule(rule).node.create(rule.attrs, null, markSet()));
    }
    function openMark(rule) {
      markStack.push(marks);
      if (rule?.mark) marks = [...marks, rule.mark.create(rule.attrs)];
      else if (rule) unknown();
    }

    children.forEach((token, index) => {
      switch (token.type) {
        case "text":
          buffer += token.content;
          return;
        case "softbreak":
          buffer += "\n";
          return;
      }
      flush();
      // What follows is another element's first child or sibling, not a
      // line break's.
      afterBreak = false;
      switch (token.type) {
        case "hardbreak":
          leaf(plainRule("br"));
          afterBreak = true;
          return;
        case "strong_open":
        case "em_open":
        case "s_open":
          openMark(plainRule(token.tag));
          break;
        case "link_open":
          openMark(ruleFor(elementOf("a", token.attrs)));
          break;
        case "strong_close":
        case "em_close":
        case "s_close":
        case "link_close":
          if (markStack.length === 0) unknown();
          marks = markStack.pop();
          break;
        case "code_inline":
          openMark(plainRule("code"));
          buffer = token.content;
          flush();
          marks = markStack.pop();
          break;
        case "image": {
          const attrs = token.attrs.map(([name, value]) =>
            name === "alt"
              ? [name, md.renderer.renderInlineAsText(token.children, md.options, {})]
              : [name, value],
          );
          const rule = ruleFor(elementOf("img", attrs));
          if (!rule) unknown();
          leaf(rule);
          break;
        }
        case "html_inline":
          // The task item's checkbox, which the HTML way removes.
          if (!(taskItem && index === 0 && CHECKBOX.test(token.content))) unknown();
          break;
        default:
          unknown();
      }
    });
    flush();
    if (markStack.length > 0) unknown();
  }

  function build(tokens) {
    const root = { type: schema.topNodeType, attrs: null, content: [] };
    const stack = [root];
    const top = () => stack[stack.length - 1];
    const close = () => {
      const frame = stack.pop();
      if (frame.implied && frame.content.length === 0) return;
      top().content.push(finish(frame));
    };
    const open = (rule, extra) =>
      stack.push({ type: rule.node, attrs: rule.attrs, content: [], preserve: false, ...extra });

    for (let i = 0; i < tokens.length; i++) {
      const token = tokens[i];
      switch (token.type) {
        case "paragraph_open":
          open(nodeRule(plainRule("p")), token.hidden ? { implied: true } : {});
          break;
        case "heading_open":
        case "blockquote_open":
        case "table_open":
        case "tr_open":
          open(nodeRule(plainRule(token.tag)));
          break;
        case "th_open":
        case "td_open":
          open(nodeRule(ruleFor(elementOf(token.tag, token.attrs))), { cell: true });
          break;
        case "bullet_list_open":
        case "ordered_list_open":
          open(listRule(tokens, i));
          break;
        case "list_item_open":
          open(listItemRule(tokens, i), { task: hasClass(token, "task-list-item") });
          break;
        case "paragraph_close":
        case "heading_close":
        case "blockquote_close":
        case "table_close":
        case "tr_close":
        case "th_close":
        case "td_close":
        case "bullet_list_close":
        case "ordered_list_close":
        case "list_item_close":
          if (stack.length === 1) unknown();
          close();
          break;
        case "thead_open":
        case "thead_close":
        case "tbody_open":
        case "tbody_close":
          break;
        case "inline": {
          const frame = top();
          const parent = stack[stack.length - 2];
          if (frame.type.isTextblock) {
            const taskItem = parent?.task === true && parent.content.length === 0;
            addInline(frame, parent, token.children, taskItem);
          } else if (frame.cell) {
            // A cell's inline content, which the DOM parser wraps in a paragraph.
            const implied = {
              type: schema.nodes.paragraph,
              attrs: null,
              content: [],
              implied: true,
            };
            addInline(implied, frame, token.children, false);
            if (implied.content.length > 0) frame.content.push(finish(implied));
          } else unknown();
          break;
        }
        case "fence":
        case "code_block":
          top().content.push(codeBlockNode(token));
          break;
        case "hr": {
          const rule = nodeRule(plainRule("hr"));
          top().content.push(rule.node.create(rule.attrs));
          break;
        }
        default:
          unknown();
      }
    }
    if (stack.length !== 1 || root.content.length !== 1) unknown();
    return root.content[0];
  }

  return (tokens) => {
    try {
      return build(tokens);
    } catch (error) {
      if (error instanceof Unknown) return null;
      throw error;
    }
  };
}
