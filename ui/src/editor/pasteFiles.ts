/**
 * Files pasted, dropped or picked into a note: each is stored as an attachment and linked where
 * the cursor is, the links of one batch on one line.
 */
import type { EditorView } from "@codemirror/view";
import { attachmentLinkText, placeAttachmentLinks } from "../calc";
import { texts } from "../model/settings";
import type { EditorFiles } from "./editorFiles";

// The name browsers give a picture pasted from the clipboard ("image.png").
const GENERIC_PICTURE_NAME = /^image\.\w+$/;

/** The name a file is stored under: its own, or "Screenshot.<type>" for an unnamed pasted picture. */
export function pastedFileName(name: string, type: string): string {
  if (name && !GENERIC_PICTURE_NAME.test(name)) return name;
  const slash = type.indexOf("/");
  return `${texts().editor.screenshot}.${slash < 0 ? "png" : type.slice(slash + 1)}`;
}

function withoutExtension(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/**
 * Stores the files one after another and links them at the main cursor. A failed save rejects,
 * and then no link goes in, not even those of the files saved before it.
 */
export async function pasteFiles(
  view: EditorView,
  files: ArrayLike<Pick<File, "name" | "type" | "arrayBuffer">>,
  editorFiles: Pick<EditorFiles, "save">,
): Promise<void> {
  const links: string[] = [];
  for (const file of Array.from(files)) {
    const name = pastedFileName(file.name, file.type);
    const path = await editorFiles.save(name, new Uint8Array(await file.arrayBuffer()));
    links.push(attachmentLinkText(path, withoutExtension(name)));
  }
  if (links.length === 0) return;
  // The saves took a while: place the links by the text and cursor as they are now.
  const { state } = view;
  const { change, cursor } = placeAttachmentLinks(state.doc.toString(), state.selection.main.head, links);
  view.dispatch({ changes: change, selection: { anchor: cursor }, userEvent: "input.paste", scrollIntoView: true });
  view.focus();
}
