export {
  clampTableSize,
  columnWidth,
  defaultColumnWidth,
  defaultTableSize,
  maxColumnWidth,
  minColumnWidth,
  newTableText,
  parseTable,
  serializeTable,
  serializeTableEmbedded,
  setColumnWidth,
  tableLimits,
  type CellRect,
  type TableModel,
  type TableSize,
  type TotalsMode,
} from "./model";
export { findTables, tableLines, type TableBlock } from "./find";
export { tableInsertion, type TableInsertion } from "./insertion";
export {
  columnIndex,
  columnName,
  commitCellText,
  formulaRects,
  isFormula,
  lostRefMarker,
  rectRef,
  rewriteRefs,
  shiftRefs,
  shiftRefsForEdit,
  type Axis,
  type CellMap,
  type CellPos,
  type RangeMap,
} from "./refs";
export {
  appendTableColumn,
  appendTableRow,
  deleteTableColumn,
  deleteTableRow,
  fillRange,
  insertTableColumn,
  insertTableRow,
} from "./edit";
export { evaluateTable, totalValue, type TableEvaluation } from "./evaluate";
export {
  defaultPlainText,
  displayLineText,
  parseListItem,
  type DisplayLineOptions,
  type ListItemPrefix,
  type PlainRenderer,
} from "./plain";
export { copyNoteText, expandTablesForCopy, tableCopyText, type CopyMode, type ExpandedCopy } from "./copy";
export { tableTextChange, type TextChange } from "./textChange";
