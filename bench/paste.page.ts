/**
 * The page side of the paste benchmark: a note editor with the app's extensions, into which
 * HTML of a given size is pasted as another program would offer it, while a heartbeat of
 * zero-delay messages records the longest stretch in which the page answered nothing. Also
 * times the converter alone beside turndown on the same HTML, both reading it with the page's
 * own parser.
 */
import { EditorView } from "@codemirror/view";
import TurndownService from "turndown";
import { loadCalculator, type CalcEnv } from "../ui/src/calc";
import { createEditorFiles, htmlToMarkdown, noteEditorExtensions } from "../ui/src/editor";
import { createWebPlatform } from "../ui/src/platform";

const env: CalcEnv = { now: new Date(2026, 2, 15, 12), rates: null, decimals: null };

/** A documentation page of about `bytes` of HTML: sections of headings, prose, code, lists and links. */
function page(bytes: number): string {
  const parts: string[] = ['<meta charset="utf-8"><div class="content">'];
  let size = parts[0].length;
  for (let n = 0; size < bytes; n++) {
    const section =
      `<h2 id="s${n}">Section ${n}</h2>` +
      `<p style="color: rgb(33, 37, 41);">The <b>function</b> <code>sum(a; b)</code> adds its arguments; see ` +
      `<a href="https://docs.example.org/ref/${n}">reference ${n}</a> and <a href="/local/${n}" style="color: rgb(13, 110, 253);">here</a>.</p>` +
      `<pre><code>total = sum(${n}; ${n + 1})\nrate * 12</code></pre>` +
      `<ul><li>item <em>${n}</em> with 2*3*4</li><li>1. not a list &lt;tag&gt;</li></ul>`;
    parts.push(section);
    size += section.length;
  }
  parts.push("</div>");
  return parts.join("");
}

const parent = document.createElement("div");
document.body.appendChild(parent);
await loadCalculator();

function editor(): EditorView {
  return new EditorView({
    parent,
    doc: "Pasted below\n",
    extensions: noteEditorExtensions({
      env,
      shortcuts: {},
      openUrl: () => undefined,
      files: createEditorFiles(createWebPlatform(null), null),
      noteId: "bench",
      onChange: () => undefined,
    }),
  });
}

/** Pastes `bytes` of HTML; resolves with the longest hold and the time until the note changed. */
async function paste(bytes: number, limitMs: number) {
  const html = page(bytes);
  const view = editor();
  view.dispatch({ selection: { anchor: view.state.doc.length } });
  const before = view.state.doc.length;
  // The conversion's holds apart from the editor taking in the pasted text.
  let converting = 0;
  let dispatchMs = 0;
  const dispatch = view.dispatch.bind(view);
  view.dispatch = ((...args: Parameters<EditorView["dispatch"]>) => {
    converting = Math.max(converting, longest, performance.now() - last);
    const at = performance.now();
    dispatch(...args);
    dispatchMs = performance.now() - at;
  }) as EditorView["dispatch"];
  let longest = 0;
  let last = performance.now();
  let beating = true;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (beating) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  await new Promise((resolve) => setTimeout(resolve, 20));
  const start = performance.now();
  last = start;
  const event = new Event("paste", { bubbles: true, cancelable: true });
  const data = {
    files: [],
    types: ["text/html", "text/plain"],
    getData: (t: string) => (t === "text/html" ? html : t === "text/plain" ? "plain text" : ""),
  };
  Object.defineProperty(event, "clipboardData", { value: data });
  view.contentDOM.dispatchEvent(event);
  while (view.state.doc.length === before && performance.now() - start < limitMs)
    await new Promise((resolve) => setTimeout(resolve, 5));
  const done = performance.now() - start;
  beating = false;
  const inserted = view.state.doc.length - before;
  view.destroy();
  return {
    bytes: html.length,
    longest,
    converting,
    dispatchMs,
    done,
    inserted,
    declined: inserted > 0 && inserted < 100,
  };
}

/** Milliseconds per MB of HTML for ours and for turndown, each the best of a few runs. */
function ratio(bytes: number) {
  const html = page(bytes);
  const service = new TurndownService({ headingStyle: "atx", codeBlockStyle: "fenced" });
  const best = (run: () => void) => {
    let fastest = Infinity;
    for (let i = 0; i < 5; i++) {
      const start = performance.now();
      run();
      fastest = Math.min(fastest, performance.now() - start);
    }
    return (fastest * 1e6) / html.length;
  };
  const ours = best(() => htmlToMarkdown(html));
  const theirs = best(() => service.turndown(new DOMParser().parseFromString(html, "text/html").body));
  return { ours, theirs };
}

Object.assign(window, { pasteBench: { paste, ratio } });
