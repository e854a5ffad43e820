/** The note editor's public surface. */
export { NoteEditor, type EditorCommands, type EditorCommandsHolder, type NoteEditorProps } from "./NoteEditor";
export {
  noteEditorExtensions,
  searchPhrasesCompartment,
  formatKeymapCompartment,
  formattingCompartment,
  type NoteEditorOptions,
} from "./extensions";
export { calcEnvField, evaluationField, setCalcEnv, recalculate, expressionCacheFor } from "./calcState";
export { yjsBinding, fromSharedText, EDITOR_ORIGIN } from "./yjsBinding";
export { createEditorFiles, type EditorFiles, type ImageOverlay } from "./editorFiles";
export { pasteFiles, pastedFileName } from "./pasteFiles";
export { attachmentWidgets, ImageWidget, FileWidget, AudioWidget, LINK_DRAG_TYPE } from "./attachmentWidgets";
export { ensureLineId, insertReference, makeVariableOnTab, type LineIdEdit } from "./lineIds";
export { blockDrag } from "./blockDrag";
export { blockExtent, moveBlockText, type Block, type BlockChange } from "./blockMove";
export { markerUpkeep } from "./markerUpkeep";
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
export {
  noteMarkdownExtension,
  notesMarkdownParser,
  textColors,
  textColorHex,
  underlineMarkers,
  highlightMarkers,
  colorMarkers,
  colorOfTag,
  type TextColorName,
  type MarkerPair,
} from "./markdownDialect";
export {
  formatCommands,
  formatCommandIds,
  setTextColor,
  insertFunctionCall,
  formatKeymap,
  activeFormats,
  type FormatCommandId,
} from "./formatCommands";
export { formatSpans, allFormatSpans, spansEndingAt, isCalculationLineAt, type FormatId } from "./formatSpans";
export {
  pendingPairs,
  pendingPairCleanup,
  spanExit,
  setSpanExit,
  addPendingPair,
  type PendingPair,
} from "./formatState";
export {
  trimmedLineSegments,
  stripSpanMarkers,
  toggleInlineMarkers,
  linePrefixPattern,
  linePrefixLength,
  linePrefixEdit,
  linkInsertion,
  functionCallInsertion,
  type MarkedSpan,
} from "./formatText";
export { formattingExtension } from "./formatting";
export { livePreview, noteHighlightStyle, BulletWidget, TaskCheckboxWidget, previewDecorations } from "./livePreview";
export { htmlToMarkdown } from "./htmlToMarkdown";
export { markdownToPlain, renderMarkdown, escapeHtml, type RenderedMarkdown } from "./renderMarkdown";
export { normalizeLinkUrl, linkUrlToOpen, linkAt, linkClickOpener, linkPanel, type LinkRange } from "./links";
export {
  splitSpansOnEnter,
  typographyInputHandler,
  typographyReplacement,
  continueSpanOnType,
  deleteAcrossMarkers,
  repairMarkersOnDelete,
  keepCursorOutOfPrefix,
  markerRanges,
  skipMarkers,
} from "./markerTyping";
export { listKeys, listRenumbering, listEnterBackspace, joinContinuationLine, listSoftBreak } from "./listKeys";
export {
  renumberLists,
  outdentListItem,
  softBreakText,
  isContinuationLine,
  continuationIndent,
  type LineGetter,
} from "./listText";
export {
  completionExtension,
  completionKeymap,
  slashEntries,
  slashSource,
  lineReferenceSource,
  variableNameSource,
  type SlashEntry,
} from "./completion";
