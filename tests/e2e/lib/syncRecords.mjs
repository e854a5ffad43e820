// The text of a note record as the fake sync service holds it: the Yjs document state in the
// record's `doc` (base64), its shared text "md".
import * as Y from "yjs";

export function readSyncRecordText(data) {
  if (data === null || typeof data !== "object" || data.v !== 1 || typeof data.doc !== "string") return "";
  const doc = new Y.Doc();
  try {
    Y.applyUpdate(doc, Buffer.from(data.doc, "base64"));
    return doc.getText("md").toString();
  } finally {
    doc.destroy();
  }
}
