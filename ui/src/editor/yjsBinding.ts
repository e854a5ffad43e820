/**
 * Two-way binding between an editor and the note's shared text. The editor's
 * own edits go into the shared text with the origin "editor"; changes with any
 * other origin (disk merges, other windows, sync) come into the editor outside
 * its undo history and past its transaction filters, so the user's cursor and
 * undo steps survive them.
 */
import { Annotation, Transaction, type ChangeSpec, type Text } from "@codemirror/state";
import { ViewPlugin, type EditorView, type ViewUpdate } from "@codemirror/view";
import type * as Y from "yjs";
import { applyTextDiff } from "../model/notes/docs";
import { docText } from "./calcState";

/** The origin of every shared-text transaction the editor makes. */
export const EDITOR_ORIGIN = "editor";

/** Set on every editor transaction that carries a change of the shared text. */
export const fromSharedText = Annotation.define<boolean>();

/** The editor changes of a Yjs text delta, in positions before the change. */
export function deltaToChanges(delta: readonly Y.YEvent<Y.Text>["delta"][number][]): ChangeSpec[] {
  const changes: ChangeSpec[] = [];
  let pos = 0;
  for (const op of delta) {
    if (op.retain !== undefined) pos += op.retain;
    else if (op.delete !== undefined) {
      changes.push({ from: pos, to: pos + op.delete });
      pos += op.delete;
    } else if (typeof op.insert === "string") {
      changes.push({ from: pos, insert: op.insert });
    }
  }
  return changes;
}

/**
 * Whether the shared text equals the document, read piece by piece: joining a long note's lines
 * into one string (and WebKit's engine flattening it for the comparison) held the window for
 * seconds.
 */
export function sameText(ytext: Y.Text, doc: Text): boolean {
  if (ytext.length !== doc.length) return false;
  const shared = ytext.toString();
  let at = 0;
  for (const pieces = doc.iter(); !pieces.next().done;) {
    if (!shared.startsWith(pieces.value, at)) return false;
    at += pieces.value.length;
  }
  return at === shared.length;
}

/**
 * How long after an edit the whole shared text is compared with the editor's. Joining
 * both texts of a long note on every keystroke would cost more than the keystroke itself.
 */
export const DRIFT_CHECK_MS = 1000;

export function yjsBinding(ytext: Y.Text) {
  return ViewPlugin.fromClass(
    class {
      private readonly observer: (event: Y.YTextEvent, tr: Y.Transaction) => void;
      private driftCheck: ReturnType<typeof setTimeout> | null = null;

      constructor(readonly view: EditorView) {
        this.observer = (event, tr) => {
          if (tr.origin === EDITOR_ORIGIN) return;
          const changes = deltaToChanges(event.delta);
          if (changes.length === 0) return;
          view.dispatch({
            changes,
            annotations: [fromSharedText.of(true), Transaction.addToHistory.of(false)],
            filter: false,
          });
        };
        ytext.observe(this.observer);
      }

      update(update: ViewUpdate) {
        if (!update.docChanged) return;
        const local = update.transactions.filter((tr) => tr.docChanged && !tr.annotation(fromSharedText));
        if (local.length === 0) return;
        const doc = ytext.doc;
        const write = () => {
          for (const tr of local) {
            let shift = 0;
            tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
              const text = inserted.toString();
              if (toA > fromA) ytext.delete(fromA + shift, toA - fromA);
              if (text !== "") ytext.insert(fromA + shift, text);
              shift += text.length - (toA - fromA);
            });
          }
        };
        if (doc) doc.transact(write, EDITOR_ORIGIN);
        else write();
        // The editor's text wins whenever the replay above did not reproduce it
        // (a shared text that changed under us in between, for instance): at once
        // when the lengths tell, else at the next full comparison.
        if (!doc) return;
        if (ytext.length !== update.state.doc.length) this.bringBack(doc);
        else this.driftCheck ??= setTimeout(() => this.bringBack(doc), DRIFT_CHECK_MS);
      }

      private bringBack(doc: Y.Doc) {
        if (this.driftCheck !== null) clearTimeout(this.driftCheck);
        this.driftCheck = null;
        // Joined once per document: a save of the same text has usually joined it already (a
        // long note's lines took half a second to join).
        const { doc: text } = this.view.state;
        if (!sameText(ytext, text)) applyTextDiff(doc, docText(text), EDITOR_ORIGIN);
      }

      destroy() {
        if (this.driftCheck !== null) clearTimeout(this.driftCheck);
        ytext.unobserve(this.observer);
      }
    },
  );
}
