/** The note editor's public surface. */
export { NoteEditor, type EditorCommands, type EditorCommandsHolder, type NoteEditorProps } from "./NoteEditor";
export {
  noteEditorExtensions,
  searchPhrasesCompartment,
  formatKeymapCompartment,
  type NoteEditorOptions,
} from "./extensions";
export { calcEnvField, evaluationField, setCalcEnv, recalculate, expressionCacheFor } from "./calcState";
export { yjsBinding, fromSharedText, EDITOR_ORIGIN } from "./yjsBinding";
export { createEditorFiles, type EditorFiles, type ImageOverlay } from "./editorFiles";
export { ensureLineId, insertReference, makeVariableOnTab, type LineIdEdit } from "./lineIds";
export { markerUpkeep } from "./markerUpkeep";
export { referenceChips } from "./referenceChips";
export { variablesExtension } from "./variables";
export { inlineResults } from "./inlineResults";
export { statusPanel } from "./statusPanel";
export { numberPasteSelect } from "./numberPaste";
export { scrubNumbers, stepNumberText } from "./scrub";
export { selectedLines } from "./selectedLines";
export {
  tableWidgets,
  insertTable,
  enterTable,
  tableRanges,
  tableRangeAt,
  TableWidget,
  tableInputFilter,
  type TableRange,
} from "./tables/tableWidgets";
export { TableEditor, ENTER_TABLE_EVENT, type EmbeddedTable, type TableEditorProps } from "./tables/TableEditor";
