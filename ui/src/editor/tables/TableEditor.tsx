/**
 * One table of a note as a grid of cells with their live results. The grid
 * owns a model parsed from the table's text, evaluates it on every change and
 * hands the model's text back to its host whenever that text changes; the
 * host's own copy of the text coming back (the echo) changes nothing here.
 */
import {
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ClipboardEvent as ReactClipboardEvent,
  type FocusEvent as ReactFocusEvent,
  type KeyboardEvent as ReactKeyboardEvent,
  type MouseEvent as ReactMouseEvent,
} from "react";
import { flushSync } from "react-dom";
import type { CalcEnv } from "../../calc/types";
import { valueStats } from "../../calc/note";
import { useCalculatorLoaded } from "../../kit/calculatorLoading";
import { findCalcFunction, localizedFunctionName, texts } from "../../model/settings/language";
import {
  ContextMenu,
  CopyableValue,
  FunctionsMenuButton,
  keepFocus,
  undoRedoKey,
  useDragResize,
  type Point,
} from "../../kit";
import { appendTableRow, fillRange, insertTableColumn, insertTableRow } from "../../tables/edit";
import { evaluateTable, totalValue, type TableEvaluation } from "../../tables/evaluate";
import {
  borderHit,
  canPoint,
  clampCell,
  clearCells,
  contextSelection,
  deleteSelectedColumns,
  deleteSelectedRows,
  fillTarget,
  functionInEdit,
  insertPointedRef,
  pasteCells,
  placeFunctionResults,
  rectOf,
  selectionCopyText,
  writeCells,
  type CellPos,
  type HoveredBorder,
  type MenuTarget,
  type PointedRef,
} from "../../tables/grid";
import {
  columnWidth,
  parseTable,
  serializeTableEmbedded,
  setColumnWidth,
  type CellRect,
  type TableModel,
  type TotalsMode,
} from "../../tables/model";
import { commitCellText, formulaRects, isFormula, rectRef } from "../../tables/refs";
import { classes, GridHead, GridRow, refColumns, type CellEdit, type GridHandlers } from "./GridRow";
import { tableMenuItems } from "./tableMenu";

/** The DOM event that asks a grid to take the focus at its first or last data row. */
export const ENTER_TABLE_EVENT = "quillet-enter-table";
export type EnterTableDetail = "first" | "last";

/** What the note editor offers the grid. */
export interface EmbeddedTable {
  undo(): void;
  redo(): void;
  leave(direction: "up" | "down"): void;
  remove(): void;
}

export interface TableEditorProps {
  initialText: string;
  env: CalcEnv;
  onChange: (text: string) => void;
  embedded: EmbeddedTable;
}

type DragMode = "select" | "point" | "fill" | null;

const ROW_HEAD_PX = 56;
const TOTALS_COL_PX = 110;
const TOTALS_MODES: readonly TotalsMode[] = ["none", "sum", "avg"];
// A table of more rows than this draws only those near the view (and the focus cell's):
// the browser's style, layout and paint work for a frame grows with every cell drawn.
const DRAW_ALL_ROWS = 80;
// Rows drawn beyond the view on either side, so that scrolling shows drawn rows at once (the
// rows scrolled into view are drawn in the frame of the scroll itself, so a few suffice).
const OVERSCAN_ROWS = 5;
// The same for columns: a table of more columns than this draws only those near the view
// (and the focus cell's and the selection's), with this many more on either side.
const DRAW_ALL_COLS = 16;
const OVERSCAN_COLS = 2;

const parsedRows = (text: string) => text.split("\n").length;

const cellKey = (row: number, col: number) => `${row}:${col}`;
const origin: CellPos = { row: 0, col: 0 };

export function TableEditor({ initialText, env, onChange, embedded }: TableEditorProps) {
  const [model, setModel] = useState<TableModel>(() => parseTable(initialText));
  const modelRef = useRef(model);
  const lastText = useRef<string | null>(null);
  if (lastText.current === null) lastText.current = serializeTableEmbedded(model);
  const lastReceived = useRef(initialText);

  const [anchor, setAnchor] = useState<CellPos>(origin);
  const [focus, setFocus] = useState<CellPos>(origin);
  const selectionRef = useRef({ anchor: origin, focus: origin });
  const [edit, setEditState] = useState<CellEdit | null>(null);
  const editRef = useRef<CellEdit | null>(null);
  const pointedRef = useRef<PointedRef | null>(null);
  const dragRef = useRef<DragMode>(null);
  const pendingCaret = useRef<number | null>(null);
  // Set by a keyboard move: the focus cell is scrolled into view once it is drawn.
  const revealFocus = useRef(false);
  const [active, setActive] = useState(false);
  const [excel, setExcel] = useState(false);
  const holdTitle = useRef(false);
  const holdResize = useRef(false);
  const fillRef = useRef<{ source: CellRect; target: CellRect } | null>(null);
  const [fill, setFill] = useState<CellRect | null>(null);
  const [menuAt, setMenuAt] = useState<Point | null>(null);
  const [border, setBorder] = useState<HoveredBorder | null>(null);
  const resizeRef = useRef<{ col: number; width: number } | null>(null);
  const [windowRows, setWindowRows] = useState<{ first: number; last: number } | null>(() =>
    parsedRows(initialText) > DRAW_ALL_ROWS ? { first: 0, last: 2 * OVERSCAN_ROWS } : null,
  );
  const [windowCols, setWindowCols] = useState<{ first: number; last: number } | null>(null);
  const rowHeight = useRef(0);
  const tbodyRef = useRef<HTMLTableSectionElement>(null);

  const rootRef = useRef<HTMLDivElement>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const boxRef = useRef<HTMLDivElement>(null);
  const catcherRef = useRef<HTMLTextAreaElement>(null);
  const cellInputRef = useRef<HTMLInputElement>(null);
  const barInputRef = useRef<HTMLInputElement>(null);
  const handlersRef = useRef<GridHandlers>(null!);
  const latest = useRef({ onChange, embedded });
  latest.current = { onChange, embedded };

  const setEdit = (next: CellEdit | null) => {
    editRef.current = next;
    setEditState(next);
  };
  const select = (next: { anchor: CellPos; focus: CellPos }) => {
    selectionRef.current = next;
    setAnchor(next.anchor);
    setFocus(next.focus);
  };
  const change = (next: TableModel) => {
    modelRef.current = next;
    setModel(next);
  };

  // A table changed outside the grid (undo, another window, sync): read it anew
  // and write nothing back. Its own text coming back is no change. The host may
  // hand over several texts before one render (its echo, then an undo), so the
  // text is compared with the last one received, not with the last prop.
  if (initialText !== lastReceived.current) {
    lastReceived.current = initialText;
    const next = parseTable(initialText);
    lastText.current = serializeTableEmbedded(next);
    modelRef.current = next;
    setModel(next);
    editRef.current = null;
    pointedRef.current = null;
    setEditState(null);
    const { anchor: a, focus: f } = selectionRef.current;
    const clamped = { anchor: clampCell(next, a), focus: clampCell(next, f) };
    selectionRef.current = clamped;
    setAnchor(clamped.anchor);
    setFocus(clamped.focus);
  }

  const calculatorLoaded = useCalculatorLoaded();
  // Calculated again once the calculator's code has loaded.
  // Each evaluation starts from the one before: only the cells a change reaches are computed.
  const lastEvaluation = useRef<TableEvaluation | undefined>(undefined);
  const evaluation = useMemo(() => {
    const next = evaluateTable(model, env, lastEvaluation.current);
    lastEvaluation.current = next;
    return next;
  }, [model, env, calculatorLoaded]);
  const selection = rectOf(anchor, focus);

  const writeBack = () => {
    if (holdTitle.current || holdResize.current) return;
    const text = serializeTableEmbedded(modelRef.current);
    if (text === lastText.current) return;
    lastText.current = text;
    lastReceived.current = text;
    latest.current.onChange(text);
  };

  useEffect(writeBack, [model]);

  const focusCatcher = () => catcherRef.current?.focus({ preventScroll: true });

  const selectCell = (cell: CellPos, extend = false) => {
    const target = clampCell(modelRef.current, cell);
    select({ anchor: extend ? selectionRef.current.anchor : target, focus: target });
  };

  const rawText = (cell: CellPos) => modelRef.current.rows[cell.row]?.[cell.col] ?? "";

  const startEdit = (cell: CellPos, value: string, source: CellEdit["source"]) => {
    pointedRef.current = null;
    pendingCaret.current = value.length;
    setEdit({ row: cell.row, col: cell.col, value, source });
  };

  const commit = (target?: CellPos, refocus = true) => {
    const current = editRef.current;
    if (!current) return;
    const value = commitCellText(current.value);
    if (value !== rawText(current)) change(writeCells(modelRef.current, [{ ...current, text: value }]));
    setEdit(null);
    pointedRef.current = null;
    if (target) {
      if (target.row > modelRef.current.rows.length - 1) change(appendTableRow(modelRef.current));
      revealFocus.current = true;
      selectCell(target);
    }
    if (refocus) focusCatcher();
  };

  const cancel = () => {
    setEdit(null);
    pointedRef.current = null;
    focusCatcher();
  };

  const activeInput = () => (editRef.current?.source === "bar" ? barInputRef.current : cellInputRef.current);
  const caretOf = (text: string) => activeInput()?.selectionStart ?? text.length;

  // --- the enter event, the window's mouse release, the drag's end ---------

  // Attached with the element itself: a grid that was just rendered may be
  // entered before the browser paints it (a newly inserted table).
  useLayoutEffect(() => {
    const root = rootRef.current!;
    const enter = (e: Event) => {
      const where = (e as CustomEvent<EnterTableDetail>).detail;
      setEdit(null);
      pointedRef.current = null;
      const row = where === "last" ? modelRef.current.rows.length - 1 : 0;
      select({ anchor: { row, col: 0 }, focus: { row, col: 0 } });
      focusCatcher();
      root.scrollIntoView({ block: "nearest", inline: "nearest" });
    };
    root.addEventListener(ENTER_TABLE_EVENT, enter);
    const release = () => {
      const mode = dragRef.current;
      dragRef.current = null;
      if (mode !== "fill") return;
      const drag = fillRef.current;
      fillRef.current = null;
      setFill(null);
      if (!drag) return;
      change(fillRange(modelRef.current, drag.source, drag.target));
      select({
        anchor: { row: drag.target.top, col: drag.target.left },
        focus: { row: drag.target.bottom, col: drag.target.right },
      });
    };
    window.addEventListener("mouseup", release);
    return () => {
      root.removeEventListener(ENTER_TABLE_EVENT, enter);
      window.removeEventListener("mouseup", release);
    };
  }, []);

  // --- after each render: the edit input's caret, the selection box, a title's hold

  useLayoutEffect(() => {
    if (pendingCaret.current !== null && editRef.current) {
      const input = activeInput();
      if (input) {
        const at = Math.min(pendingCaret.current, input.value.length);
        pendingCaret.current = null;
        if (document.activeElement !== input) input.focus({ preventScroll: true });
        input.setSelectionRange(at, at);
      }
    }
    // A title input taken away while it had the focus (the plain view drops
    // the header row once its last title is emptied) sends no blur.
    if (holdTitle.current && !rootRef.current?.contains(document.activeElement)) {
      holdTitle.current = false;
      writeBack();
    }
  });

  // The focus cell's row and column are always drawn, so after a keyboard move its cell is there
  // to be scrolled into view (the note's scroller and the grid's own, sideways).
  useLayoutEffect(() => {
    if (!revealFocus.current) return;
    revealFocus.current = false;
    scrollRef.current
      ?.querySelector<HTMLElement>(`[data-cell="${cellKey(focus.row, focus.col)}"]`)
      ?.scrollIntoView({ block: "nearest", inline: "nearest" });
  });

  // The selection box follows the selection's corner cells; measuring forces a layout of the
  // whole grid, so it runs only when something that moves those cells changed.
  useLayoutEffect(() => {
    const scroll = scrollRef.current;
    const box = boxRef.current;
    const first = scroll?.querySelector<HTMLElement>(`[data-cell="${cellKey(selection.top, selection.left)}"]`);
    const last = scroll?.querySelector<HTMLElement>(`[data-cell="${cellKey(selection.bottom, selection.right)}"]`);
    if (box) box.style.visibility = first && last ? "" : "hidden";
    if (scroll && box && first && last) {
      const base = scroll.getBoundingClientRect();
      const a = first.getBoundingClientRect();
      const b = last.getBoundingClientRect();
      box.style.left = `${a.left - base.left + scroll.scrollLeft}px`;
      box.style.top = `${a.top - base.top + scroll.scrollTop}px`;
      box.style.width = `${b.right - a.left}px`;
      box.style.height = `${b.bottom - a.top}px`;
    }
  }, [selection.top, selection.left, selection.bottom, selection.right, model, excel, edit?.source, active]);

  // --- long tables: only the rows near the view are drawn ---------------------

  const measureDrawn = () => {
    measureColumns();
    const tbody = tbodyRef.current;
    const rows = modelRef.current.rows.length;
    const sample = tbody?.querySelector<HTMLElement>("tr:not(.grid-spacer)");
    const height = sample?.getBoundingClientRect().height ?? 0;
    if (!tbody || rows <= DRAW_ALL_ROWS || height <= 0) {
      // Nothing laid out (no layout at all, or the grid is hidden): every row is drawn.
      setWindowRows(null);
      return;
    }
    rowHeight.current = height;
    const top = tbody.getBoundingClientRect().top;
    const clampRow = (r: number) => Math.max(0, Math.min(rows - 1, r));
    const first = clampRow(Math.floor(-top / height) - OVERSCAN_ROWS);
    const last = clampRow(Math.ceil((window.innerHeight - top) / height) + OVERSCAN_ROWS);
    setWindowRows((prev) => (prev && prev.first === first && prev.last === last ? prev : { first, last }));
  };
  // The columns in view follow from the table's left edge and the column widths, so no cell
  // needs measuring; the part of the table shown is where its scroll box meets the window.
  const measureColumns = () => {
    const m = modelRef.current;
    const cols = m.header.length;
    const table = tbodyRef.current?.parentElement;
    const scroll = scrollRef.current;
    const box = table?.getBoundingClientRect();
    if (!table || !scroll || cols <= DRAW_ALL_COLS || !box || box.width <= 0) {
      setWindowCols(null);
      return;
    }
    const clip = scroll.getBoundingClientRect();
    const from = Math.max(clip.left, 0);
    const to = Math.min(clip.right, window.innerWidth);
    let edge = box.left + (excelRef.current ? ROW_HEAD_PX : 0);
    let first = -1;
    let last = cols - 1;
    for (let c = 0; c < cols; c++) {
      const right = edge + columnWidth(m, c);
      if (first < 0 && right > from) first = c;
      if (edge >= to) {
        last = c - 1;
        break;
      }
      edge = right;
    }
    if (first < 0) first = cols - 1;
    first = Math.max(0, first - OVERSCAN_COLS);
    last = Math.max(first, Math.min(cols - 1, last + OVERSCAN_COLS));
    setWindowCols((prev) => (prev && prev.first === first && prev.last === last ? prev : { first, last }));
  };
  const excelRef = useRef(excel);
  excelRef.current = excel;
  const measureRef = useRef(measureDrawn);
  measureRef.current = measureDrawn;

  const widthsKey = model.widths?.join(",") ?? "";
  useLayoutEffect(() => measureRef.current(), [model.rows.length, model.header.length, widthsKey, excel]);

  useEffect(() => {
    let frame = 0;
    const schedule = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        // Drawn before this frame paints, not in a later task.
        flushSync(() => measureRef.current());
      });
    };
    window.addEventListener("scroll", schedule, { capture: true, passive: true });
    window.addEventListener("resize", schedule);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("scroll", schedule, { capture: true });
      window.removeEventListener("resize", schedule);
    };
  }, []);

  /** The rows drawn: the window near the view, stretched to the focus cell's and the edited cell's rows. */
  const drawnRows = (rows: number) => {
    const span = windowRows ?? { first: 0, last: rows - 1 };
    const first = Math.min(span.first, focus.row, edit?.row ?? Infinity, rows - 1);
    const last = Math.min(rows - 1, Math.max(span.last, focus.row, edit?.row ?? -1));
    return { first: Math.max(0, first), last };
  };

  /**
   * The columns drawn: the window near the view, stretched to the focus cell's and the edited
   * cell's columns and to the selection's, so the selection box always has its corner cells.
   */
  const drawnCols = (cols: number): readonly [number, number] => {
    if (!windowCols) return [0, cols - 1];
    const first = Math.min(windowCols.first, focus.col, selection.left, edit?.col ?? Infinity, cols - 1);
    const last = Math.min(cols - 1, Math.max(windowCols.last, focus.col, selection.right, edit?.col ?? -1));
    return [Math.max(0, first), last];
  };

  // --- keys ------------------------------------------------------------------

  const fillDown = () => {
    const rect = rectOf(selectionRef.current.anchor, selectionRef.current.focus);
    if (rect.top === rect.bottom) return;
    change(fillRange(modelRef.current, { ...rect, bottom: rect.top }, rect));
  };

  const clearSelection = () => {
    const { anchor: a, focus: f } = selectionRef.current;
    change(clearCells(modelRef.current, rectOf(a, f)));
  };

  const onCatcherKey = (e: ReactKeyboardEvent<HTMLTextAreaElement>) => {
    if (editRef.current || e.nativeEvent.isComposing) return;
    const ev = e.nativeEvent;
    const undoRedo = undoRedoKey(ev);
    const plain = !e.shiftKey && !e.metaKey && !e.ctrlKey && !e.altKey;
    const { anchor: a, focus: f } = selectionRef.current;
    const m = modelRef.current;
    const handled = (() => {
      if (undoRedo) {
        if (undoRedo === "undo") latest.current.embedded.undo();
        else latest.current.embedded.redo();
        return true;
      }
      if (e.key === "Escape" && plain) {
        latest.current.embedded.leave("down");
        return true;
      }
      if (e.key === "ArrowUp" && plain && f.row === 0) {
        latest.current.embedded.leave("up");
        return true;
      }
      if (e.key === "ArrowDown" && plain && f.row === m.rows.length - 1) {
        latest.current.embedded.leave("down");
        return true;
      }
      if ((e.metaKey || e.ctrlKey) && (e.key.toLowerCase() === "d" || e.code === "KeyD")) {
        fillDown();
        return true;
      }
      const step = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] }[e.key];
      if (step) {
        const next = clampCell(m, { row: f.row + step[0], col: f.col + step[1] });
        revealFocus.current = true;
        select({ anchor: e.shiftKey ? a : next, focus: next });
        return true;
      }
      if (e.key === "Tab") {
        const next = clampCell(m, { row: f.row, col: f.col + (e.shiftKey ? -1 : 1) });
        revealFocus.current = true;
        select({ anchor: next, focus: next });
        return true;
      }
      if (e.key === "Enter" || e.key === "F2") {
        startEdit(f, rawText(f), "cell");
        return true;
      }
      if (e.key === "Backspace" || e.key === "Delete") {
        clearSelection();
        return true;
      }
      return false;
    })();
    if (handled) e.preventDefault();
  };

  const takeTyped = () => {
    const catcher = catcherRef.current;
    if (!catcher || editRef.current) return;
    const text = catcher.value;
    catcher.value = "";
    if (text !== "" && !/[\r\n]/.test(text)) startEdit(selectionRef.current.focus, text, "cell");
  };

  // --- clipboard -------------------------------------------------------------

  const copyText = () => {
    const { anchor: a, focus: f } = selectionRef.current;
    return selectionCopyText(modelRef.current, evaluation.cells, rectOf(a, f));
  };

  const paste = (text: string) => {
    const { anchor: a, focus: f } = selectionRef.current;
    const rect = rectOf(a, f);
    const at = { row: rect.top, col: rect.left };
    const pasted = pasteCells(modelRef.current, at, text);
    if (!pasted) return;
    change(pasted.model);
    select({ anchor: at, focus: pasted.focus });
  };

  const onCopy = (e: ReactClipboardEvent, cut: boolean) => {
    if (editRef.current) return;
    e.preventDefault();
    e.clipboardData.setData("text/plain", copyText());
    if (cut) clearSelection();
  };

  const onPaste = (e: ReactClipboardEvent) => {
    if (editRef.current) return;
    e.preventDefault();
    paste(e.clipboardData.getData("text/plain"));
  };

  // --- the edit inputs ---------------------------------------------------------

  const onEditInput = (value: string) => {
    const current = editRef.current;
    if (!current) return;
    pointedRef.current = null;
    setEdit({ ...current, value });
  };

  const onEditKey = (e: ReactKeyboardEvent<HTMLInputElement>) => {
    e.stopPropagation();
    const current = editRef.current;
    if (!current || e.nativeEvent.isComposing) return;
    if (e.key === "Enter") {
      e.preventDefault();
      commit({ row: current.row + (e.shiftKey ? -1 : 1), col: current.col });
    } else if (e.key === "Tab") {
      e.preventDefault();
      commit({ row: current.row, col: current.col + (e.shiftKey ? -1 : 1) });
    } else if (e.key === "Escape") {
      e.preventDefault();
      cancel();
    }
  };

  const onEditBlur = (e: ReactFocusEvent<HTMLInputElement>) => {
    const to = e.relatedTarget as HTMLElement | null;
    if (to && (to === cellInputRef.current || to === barInputRef.current)) return;
    const inside = to !== null && rootRef.current!.contains(to);
    // Another control of the grid (a title, a totals selector) keeps the focus it took.
    commit(undefined, inside && !to.matches("input, select"));
  };

  const onBarFocus = () => {
    const current = editRef.current;
    if (!current) {
      const f = selectionRef.current.focus;
      pointedRef.current = null;
      setEdit({ row: f.row, col: f.col, value: rawText(f), source: "bar" });
    } else if (current.source === "cell") {
      setEdit({ ...current, source: "bar" });
    }
  };

  // --- mouse on cells and heads ------------------------------------------------

  const onCellMouseDown = (e: ReactMouseEvent, cell: CellPos) => {
    const current = editRef.current;
    if (current && isFormula(current.value)) {
      const caret = caretOf(current.value);
      const pointed = pointedRef.current;
      if (canPoint(current.value, caret, pointed)) {
        e.preventDefault();
        dragRef.current = "point";
        const from = e.shiftKey && pointed ? pointed.anchor : cell;
        const step = insertPointedRef(current.value, caret, pointed, from, cell);
        setEdit({ ...current, value: step.text });
        pointedRef.current = step.pointed;
        pendingCaret.current = step.caret;
        return;
      }
    }
    if (current && current.source === "cell" && current.row === cell.row && current.col === cell.col) return;
    commit(undefined, false);
    e.preventDefault();
    focusCatcher();
    dragRef.current = "select";
    selectCell(cell, e.shiftKey);
  };

  const onCellMouseEnter = (cell: CellPos) => {
    const mode = dragRef.current;
    if (mode === "select") {
      selectCell(cell, true);
    } else if (mode === "point") {
      const current = editRef.current;
      const pointed = pointedRef.current;
      if (!current || !pointed) return;
      const step = insertPointedRef(current.value, pointed.end, pointed, pointed.anchor, cell);
      setEdit({ ...current, value: step.text });
      pointedRef.current = step.pointed;
      pendingCaret.current = step.caret;
    } else if (mode === "fill" && fillRef.current) {
      const target = fillTarget(fillRef.current.source, cell);
      fillRef.current = { ...fillRef.current, target };
      setFill(target);
    }
  };

  const onCellDoubleClick = (cell: CellPos) => {
    if (!editRef.current) startEdit(cell, rawText(cell), "cell");
  };

  const isHeadControl = (e: ReactMouseEvent) =>
    (e.target as Element).closest("input, button, select, .col-resize") !== null;

  const onColHeadMouseDown = (e: ReactMouseEvent, col: number) => {
    if (isHeadControl(e)) return;
    commit(undefined, false);
    e.preventDefault();
    focusCatcher();
    const last = modelRef.current.rows.length - 1;
    const from = e.shiftKey ? selectionRef.current.anchor.col : col;
    select({ anchor: { row: 0, col: from }, focus: { row: last, col } });
  };

  const onRowHeadMouseDown = (e: ReactMouseEvent, row: number) => {
    if (isHeadControl(e)) return;
    commit(undefined, false);
    e.preventDefault();
    focusCatcher();
    const last = modelRef.current.header.length - 1;
    const from = e.shiftKey ? selectionRef.current.anchor.row : row;
    select({ anchor: { row: from, col: 0 }, focus: { row, col: last } });
  };

  const onContextMenu = (e: ReactMouseEvent, target: MenuTarget) => {
    e.preventDefault();
    commit();
    focusCatcher();
    const { anchor: a, focus: f } = selectionRef.current;
    select(contextSelection(modelRef.current, a, f, target));
    setMenuAt({ x: e.clientX, y: e.clientY });
  };

  // --- tools -------------------------------------------------------------------

  const insertRow = (index: number) => {
    commit();
    change(insertTableRow(modelRef.current, index));
    selectCell({ row: index, col: selectionRef.current.focus.col });
    focusCatcher();
  };

  const insertColumn = (index: number) => {
    commit();
    change(insertTableColumn(modelRef.current, index));
    selectCell({ row: selectionRef.current.focus.row, col: index });
    focusCatcher();
  };

  const deleteRows = () => {
    const { anchor: a, focus: f } = selectionRef.current;
    const result = deleteSelectedRows(modelRef.current, rectOf(a, f), f.col);
    change(result.model);
    select({ anchor: result.cell, focus: result.cell });
  };

  const deleteColumns = () => {
    const { anchor: a, focus: f } = selectionRef.current;
    const result = deleteSelectedColumns(modelRef.current, rectOf(a, f), f.row);
    change(result.model);
    select({ anchor: result.cell, focus: result.cell });
  };

  const pickFunction = (name: string) => {
    const current = editRef.current;
    if (current) {
      const caret = activeInput()?.selectionStart ?? null;
      const next = functionInEdit(current.value, caret, name);
      pointedRef.current = null;
      pendingCaret.current = next.caret;
      setEdit({ ...current, value: next.text });
      return;
    }
    const { anchor: a, focus: f } = selectionRef.current;
    const rect = rectOf(a, f);
    if (rect.top === rect.bottom && rect.left === rect.right) {
      pointedRef.current = null;
      pendingCaret.current = name.length + 2;
      setEdit({ row: f.row, col: f.col, value: `=${name}()`, source: "cell" });
      return;
    }
    const placed = placeFunctionResults(modelRef.current, rect, name);
    change(placed.model);
    select({ anchor: placed.anchor, focus: placed.focus });
    focusCatcher();
  };

  const onFillMouseDown = (e: ReactMouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    dragRef.current = "fill";
    const rect = rectOf(selectionRef.current.anchor, selectionRef.current.focus);
    fillRef.current = { source: rect, target: rect };
    setFill(rect);
  };

  const startResize = useDragResize(
    (dx) => {
      const drag = resizeRef.current;
      if (!drag) return;
      holdResize.current = true;
      change(setColumnWidth(modelRef.current, drag.col, drag.width + dx));
    },
    () => {
      resizeRef.current = null;
      holdResize.current = false;
      writeBack();
    },
  );

  const onResizeMouseDown = (e: ReactMouseEvent, col: number) => {
    resizeRef.current = { col, width: columnWidth(modelRef.current, col) };
    startResize(e);
  };

  const onWrapMouseMove = (e: ReactMouseEvent<HTMLDivElement>) => {
    if (dragRef.current) return;
    if ((e.target as Element).closest(".border-insert, .excel-toggle")) return;
    const wrap = e.currentTarget;
    const table = wrap.querySelector("table");
    const cellAt = (r: number, c: number) => wrap.querySelector(`[data-cell="${cellKey(r, c)}"]`);
    const m = modelRef.current;
    // A long table draws only some of its rows: the columns are measured on the first one
    // drawn, and only the borders of drawn rows can be hit. A wide one draws only some of its
    // columns: those left out lie outside the view, their edges follow from their widths.
    const sampleRow = drawnRows(m.rows.length).first;
    const [firstDrawn, lastDrawn] = drawnCols(m.header.length);
    const firstRow = Array.from({ length: m.header.length }, (_, c) => cellAt(sampleRow, c));
    const firstCol = Array.from({ length: m.rows.length }, (_, r) => cellAt(r, firstDrawn));
    if (!table || firstRow.slice(firstDrawn, lastDrawn + 1).some((c) => !c) || !firstCol[sampleRow]) return;
    const base = wrap.getBoundingClientRect();
    const box = table.getBoundingClientRect();
    const colEdges: number[] = [];
    const drawnLeft = firstRow[firstDrawn]!.getBoundingClientRect().left;
    colEdges[firstDrawn] = drawnLeft;
    for (let c = firstDrawn - 1; c >= 0; c--) colEdges[c] = colEdges[c + 1] - columnWidth(m, c);
    for (let c = firstDrawn; c < m.header.length; c++) {
      const cell = c <= lastDrawn ? firstRow[c] : null;
      colEdges[c + 1] = cell ? cell.getBoundingClientRect().right : colEdges[c] + columnWidth(m, c);
    }
    const colRects = firstCol.map((c) => c?.getBoundingClientRect());
    const rowEdges = [colRects[0]?.top, ...colRects.map((r) => r?.bottom)];
    const hit = borderHit(
      {
        colEdges: colEdges.map((x) => x - base.left),
        rowEdges: rowEdges.map((y) => (y === undefined ? undefined : y - base.top)),
        top: box.top - base.top,
        bottom: box.bottom - base.top,
        left: box.left - base.left,
        right: box.right - base.left,
      },
      e.clientX - base.left,
      e.clientY - base.top,
    );
    setBorder((prev) => (prev && hit && prev.kind === hit.kind && prev.index === hit.index ? prev : hit));
  };

  const setTotals = (which: "totalsRow" | "totalsCol", mode: TotalsMode) => {
    change({ ...modelRef.current, [which]: mode });
  };

  const clipboard = typeof navigator !== "undefined" ? navigator.clipboard : undefined;
  const menuItems = () =>
    tableMenuItems(selection, {
      cut: () => {
        if (!clipboard?.writeText) return;
        clipboard.writeText(copyText()).then(clearSelection, () => undefined);
      },
      copy: () => void clipboard?.writeText?.(copyText()).catch(() => undefined),
      paste: () => {
        if (!clipboard?.readText) return;
        clipboard.readText().then(paste, () => undefined);
      },
      clear: clearSelection,
      fillDown,
      insertRow,
      insertColumn,
      deleteRows,
      deleteColumns,
      deleteTable: () => latest.current.embedded.remove(),
    });

  // --- focus of the whole grid -------------------------------------------------

  const onRootFocus = () => setActive(true);
  const onRootBlur = (e: ReactFocusEvent) => {
    const to = e.relatedTarget as Node | null;
    if (to && rootRef.current!.contains(to)) return;
    setActive(false);
    setExcel(false);
  };

  // --- rendering ---------------------------------------------------------------

  const t = texts().table;
  const editing = edit !== null;
  const refRects = edit && isFormula(edit.value) ? formulaRects(edit.value) : [];
  const showHeader = excel || model.header.some((title) => title !== "");
  const hasTotalsCol = model.totalsCol !== "none";
  const colCount = model.header.length;
  const widths = model.header.map((_, c) => columnWidth(model, c));
  const tableWidth =
    (excel ? ROW_HEAD_PX : 0) + widths.reduce((sum, w) => sum + w, 0) + (hasTotalsCol ? TOTALS_COL_PX : 0);
  const sumFunction = findCalcFunction("SUM");
  const placeholder = t.formulaPlaceholder(sumFunction ? localizedFunctionName(sumFunction) : "SUM");
  const multiCell = selection.top !== selection.bottom || selection.left !== selection.right;
  const drawn = drawnRows(model.rows.length);
  const drawnColumns = drawnCols(colCount);
  const spacer = (rows: number, key: string) => (
    <tr key={key} className="grid-spacer" aria-hidden="true">
      <td
        colSpan={colCount + (excel ? 1 : 0) + (hasTotalsCol ? 1 : 0)}
        style={{ height: rows * rowHeight.current, padding: 0, border: "none" }}
      />
    </tr>
  );

  const status = () => {
    if (multiCell) {
      const values = [];
      for (let r = selection.top; r <= selection.bottom; r++) {
        for (let c = selection.left; c <= selection.right; c++) values.push(evaluation.values[r]?.[c]);
      }
      const stats = valueStats(evaluation.calc, values);
      if (stats) {
        const s = texts().status;
        return (
          <>
            <span className="status-item">
              {s.count} {stats.count}
            </span>
            <span className="status-item">
              {s.sum} <CopyableValue value={stats.sum} strong />
            </span>
            <span className="status-item">
              {s.average} <CopyableValue value={stats.average} strong />
            </span>
          </>
        );
      }
    }
    return <span className="status-muted">{t.help}</span>;
  };

  handlersRef.current = {
    onCellMouseDown,
    onCellMouseEnter,
    onCellDoubleClick,
    onContextMenu,
    onRowHeadMouseDown,
    onEditInput,
    onEditKey,
    onEditBlur,
    onColHeadMouseDown,
    onResizeMouseDown,
    onTitleFocus: () => (holdTitle.current = true),
    onTitleBlur: () => {
      holdTitle.current = false;
      writeBack();
    },
    onTitleChange: (c, value) => {
      holdTitle.current = true;
      const header = modelRef.current.header.slice();
      header[c] = value;
      change({ ...modelRef.current, header });
    },
    onTitleKey: (e) => {
      e.stopPropagation();
      if (e.key === "Enter") {
        e.preventDefault();
        focusCatcher();
      }
    },
  };

  return (
    <div
      ref={rootRef}
      className={classes("table-note table-block", ["is-active", active], ["is-excel", excel])}
      onFocus={onRootFocus}
      onBlur={onRootBlur}
    >
      {excel && (
        <div className="table-toolbar">
          <FunctionsMenuButton className="function-button" label="Σ ▾" title={t.functionsHint} onPick={pickFunction} />
          {(["totalsRow", "totalsCol"] as const).map((which) => (
            <label key={which}>
              {t[which]}{" "}
              <select value={model[which]} onChange={(e) => setTotals(which, e.target.value as TotalsMode)}>
                {TOTALS_MODES.map((mode) => (
                  <option key={mode} value={mode}>
                    {t.totals[mode]}
                  </option>
                ))}
              </select>
            </label>
          ))}
        </div>
      )}
      {excel && (
        <div className="formula-bar">
          <span className="cell-name">
            {rectRef(edit ? { top: edit.row, left: edit.col, bottom: edit.row, right: edit.col } : selection)}
          </span>
          <span className="fx">fx</span>
          <input
            ref={barInputRef}
            className="formula-input"
            value={edit ? edit.value : (model.rows[focus.row]?.[focus.col] ?? "")}
            placeholder={placeholder}
            onFocus={onBarFocus}
            onChange={(e) => onEditInput(e.target.value)}
            onKeyDown={onEditKey}
            onBlur={onEditBlur}
          />
        </div>
      )}
      <div className="table-scroll" ref={scrollRef}>
        <div ref={boxRef} className="selection-box" style={edit?.source === "cell" ? { display: "none" } : undefined}>
          {!editing && <span className="fill-handle" title={t.fillHandle} onMouseDown={onFillMouseDown} />}
        </div>
        <textarea
          ref={catcherRef}
          className="key-catcher"
          aria-label={t.input}
          tabIndex={-1}
          onKeyDown={onCatcherKey}
          onInput={(e) => {
            if (!(e.nativeEvent as InputEvent).isComposing) takeTyped();
          }}
          onCompositionEnd={takeTyped}
          onCopy={(e) => onCopy(e, false)}
          onCut={(e) => onCopy(e, true)}
          onPaste={onPaste}
        />
        <div className="grid-wrap" onMouseMove={onWrapMouseMove} onMouseLeave={() => setBorder(null)}>
          <table className="grid" style={{ width: tableWidth }}>
            <colgroup>
              {excel && <col style={{ width: ROW_HEAD_PX }} />}
              {widths.map((w, c) => (
                <col key={c} style={{ width: w }} />
              ))}
              {hasTotalsCol && <col style={{ width: TOTALS_COL_PX }} />}
            </colgroup>
            {showHeader && (
              <thead>
                <GridHead
                  header={model.header}
                  excel={excel}
                  active={[selection.left, selection.right]}
                  totalsTitle={hasTotalsCol ? t.totals[model.totalsCol] : null}
                  handlers={handlersRef}
                />
              </thead>
            )}
            <tbody ref={tbodyRef}>
              {drawn.first > 0 && spacer(drawn.first, "top")}
              {model.rows.slice(drawn.first, drawn.last + 1).map((row, i) => {
                const r = drawn.first + i;
                const inSelection = r >= selection.top && r <= selection.bottom;
                const inFill = fill !== null && r >= fill.top && r <= fill.bottom;
                return (
                  <GridRow
                    key={r}
                    row={r}
                    cells={row}
                    results={evaluation.cells[r]}
                    excel={excel}
                    cols={drawnColumns}
                    selected={inSelection && !editing ? [selection.left, selection.right] : null}
                    focusCol={multiCell && focus.row === r ? focus.col : -1}
                    edit={edit && edit.row === r ? edit : null}
                    refCols={refColumns(refRects, r)}
                    fill={inFill ? [fill.left, fill.right] : null}
                    total={hasTotalsCol ? totalValue(evaluation.rowTotals[r] ?? null, model.totalsCol) : undefined}
                    handlers={handlersRef}
                    cellInputRef={cellInputRef}
                  />
                );
              })}
              {drawn.last < model.rows.length - 1 && spacer(model.rows.length - 1 - drawn.last, "bottom")}
            </tbody>
            {model.totalsRow !== "none" && (
              <tfoot>
                <tr>
                  {excel && <th className="row-head total-label">{t.totals[model.totalsRow]}</th>}
                  {drawnColumns[0] > 0 && <td className="grid-spacer" colSpan={drawnColumns[0]} />}
                  {model.header.slice(drawnColumns[0], drawnColumns[1] + 1).map((_, i) => {
                    const c = drawnColumns[0] + i;
                    return (
                      <td key={c} className="cell total">
                        <CopyableValue value={totalValue(evaluation.colTotals[c] ?? null, model.totalsRow)} />
                      </td>
                    );
                  })}
                  {drawnColumns[1] < colCount - 1 && (
                    <td className="grid-spacer" colSpan={colCount - 1 - drawnColumns[1]} />
                  )}
                  {hasTotalsCol && <td className="cell total" />}
                </tr>
              </tfoot>
            )}
          </table>
          <button
            type="button"
            className={classes("excel-toggle", ["is-on", excel])}
            title={excel ? t.excelOff : t.excelOn}
            aria-label={excel ? t.excelOff : t.excelOn}
            aria-pressed={excel}
            onMouseDown={keepFocus}
            onClick={() => {
              setExcel(!excel);
              focusCatcher();
            }}
          >
            <svg width="14" height="14" viewBox="0 0 14 14" fill="none" stroke="currentColor" strokeWidth="1.3">
              <rect x="1.5" y="1.5" width="11" height="11" rx="2" />
              <path d="M1.5 4.5h11M4.5 1.5v11" />
            </svg>
          </button>
          {border && (
            <div
              className={`border-insert is-${border.kind}`}
              style={
                border.kind === "col"
                  ? { left: border.at, top: border.start, height: border.length }
                  : { top: border.at, left: border.start, width: border.length }
              }
            >
              <button
                type="button"
                title={border.kind === "col" ? t.insertColumnHere : t.insertRowHere}
                aria-label={border.kind === "col" ? t.insertColumnHere : t.insertRowHere}
                onMouseDown={keepFocus}
                onClick={() => {
                  if (border.kind === "col") insertColumn(border.index);
                  else insertRow(border.index);
                  setBorder(null);
                }}
              >
                +
              </button>
            </div>
          )}
        </div>
      </div>
      {menuAt && <ContextMenu at={menuAt} items={menuItems()} onClose={() => setMenuAt(null)} />}
      {active && excel && <div className="status">{status()}</div>}
    </div>
  );
}
