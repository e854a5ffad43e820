/**
 * One data row of the grid, and its row of column titles. Rows are memoised and compared cell
 * by cell, so typing in a cell or moving the selection renders only the rows it touches, and a
 * commit renders only the rows whose texts or results changed, even in a table of thousands of
 * cells.
 */
import { memo, type FocusEvent, type KeyboardEvent, type MouseEvent, type ReactNode, type RefObject } from "react";
import type { DisplayValue, LineResult } from "../../calc/types";
import { CopyableValue } from "../../kit";
import { texts } from "../../model/settings/language";
import type { CellPos, MenuTarget } from "../../tables/grid";
import type { CellRect } from "../../tables/model";
import { columnName, isFormula } from "../../tables/refs";

export interface CellEdit {
  readonly row: number;
  readonly col: number;
  readonly value: string;
  readonly source: "cell" | "bar";
}

/** The grid's handlers, read at the moment of the event; the object itself changes every render. */
export interface GridHandlers {
  onCellMouseDown(e: MouseEvent, cell: CellPos): void;
  onCellMouseEnter(cell: CellPos): void;
  onCellDoubleClick(cell: CellPos): void;
  onContextMenu(e: MouseEvent, target: MenuTarget): void;
  onRowHeadMouseDown(e: MouseEvent, row: number): void;
  onEditInput(value: string): void;
  onEditKey(e: KeyboardEvent<HTMLInputElement>): void;
  onEditBlur(e: FocusEvent<HTMLInputElement>): void;
  onColHeadMouseDown(e: MouseEvent, col: number): void;
  onResizeMouseDown(e: MouseEvent, col: number): void;
  onTitleFocus(): void;
  onTitleBlur(): void;
  onTitleChange(col: number, value: string): void;
  onTitleKey(e: KeyboardEvent<HTMLInputElement>): void;
}

export const classes = (base: string, ...flags: [string, boolean][]) =>
  [base, ...flags.filter(([, on]) => on).map(([name]) => name)].join(" ");

/** The columns of row `row` that the formula's rectangles cover, as a comparable text ("" for none). */
export function refColumns(rects: readonly CellRect[], row: number): string {
  if (rects.length === 0) return "";
  const cols: number[] = [];
  for (const rect of rects) {
    if (row < rect.top || row > rect.bottom) continue;
    for (let c = rect.left; c <= Math.min(rect.right, rect.left + 1000); c++) cols.push(c);
  }
  return cols.join(",");
}

interface GridRowProps {
  row: number;
  cells: readonly string[];
  results: readonly LineResult[] | undefined;
  excel: boolean;
  /** The columns drawn; those before and after stand as one empty cell each. */
  cols: readonly [number, number];
  /** The selected columns of this row, or null when the selection misses it or a cell is edited. */
  selected: readonly [number, number] | null;
  /** The focus cell's column when it is in this row and the selection has several cells, else −1. */
  focusCol: number;
  edit: CellEdit | null;
  refCols: string;
  fill: readonly [number, number] | null;
  /** The row's total when there is a totals column (null: nothing to show); undefined without one. */
  total: DisplayValue | null | undefined;
  handlers: RefObject<GridHandlers>;
  cellInputRef: RefObject<HTMLInputElement | null>;
}

const sameRange = (a: readonly [number, number] | null, b: readonly [number, number] | null) =>
  a === b || (a !== null && b !== null && a[0] === b[0] && a[1] === b[1]);

function sameResult(a: LineResult | undefined, b: LineResult | undefined): boolean {
  if (a === b) return true;
  if (!a || !b || a.kind !== b.kind) return false;
  if (a.kind === "value" && b.kind === "value") return a.value === b.value && a.copy === b.copy;
  if (a.kind === "error" && b.kind === "error") return a.code === b.code;
  return true;
}

function sameRow(a: GridRowProps, b: GridRowProps): boolean {
  if (
    a.row !== b.row ||
    a.excel !== b.excel ||
    a.focusCol !== b.focusCol ||
    a.edit !== b.edit ||
    a.refCols !== b.refCols ||
    !sameRange(a.cols, b.cols) ||
    !sameRange(a.selected, b.selected) ||
    !sameRange(a.fill, b.fill) ||
    a.total?.value !== b.total?.value ||
    a.total?.copy !== b.total?.copy ||
    (a.total === undefined) !== (b.total === undefined)
  ) {
    return false;
  }
  if (a.cells !== b.cells) {
    if (a.cells.length !== b.cells.length) return false;
    for (let c = 0; c < a.cells.length; c++) if (a.cells[c] !== b.cells[c]) return false;
  }
  if (a.results !== b.results) {
    const n = Math.max(a.results?.length ?? 0, b.results?.length ?? 0);
    for (let c = 0; c < n; c++) if (!sameResult(a.results?.[c], b.results?.[c])) return false;
  }
  return true;
}

export const GridRow = memo(function GridRow(props: GridRowProps) {
  const { row: r, cells, results, excel, cols, selected, focusCol, edit, refCols, fill, total, handlers } = props;
  const errors = texts().errors;
  const refs = refCols === "" ? null : new Set(refCols.split(",").map(Number));
  const within = (range: readonly [number, number] | null, c: number) =>
    range !== null && c >= range[0] && c <= range[1];

  return (
    <tr>
      {excel && (
        <th
          className={classes("row-head", ["is-active", selected !== null])}
          onMouseDown={(e) => handlers.current.onRowHeadMouseDown(e, r)}
          onContextMenu={(e) => handlers.current.onContextMenu(e, { kind: "row", row: r })}
        >
          {r + 1}
        </th>
      )}
      {cols[0] > 0 && <td className="grid-spacer" colSpan={cols[0]} />}
      {cells.slice(cols[0], cols[1] + 1).map((raw, i) => {
        const c = cols[0] + i;
        const cell = { row: r, col: c };
        let kind = "cell-text";
        let body: ReactNode = raw;
        if (edit && edit.col === c) {
          body =
            edit.source === "cell" ? (
              <input
                ref={props.cellInputRef}
                className="cell-input"
                value={edit.value}
                onChange={(e) => handlers.current.onEditInput(e.target.value)}
                onKeyDown={(e) => handlers.current.onEditKey(e)}
                onBlur={(e) => handlers.current.onEditBlur(e)}
              />
            ) : (
              edit.value
            );
        } else {
          const result = results?.[c];
          if (result?.kind === "value") {
            kind = "cell-value";
            body = result.value;
          } else if (result?.kind === "error") {
            kind = "cell-error";
            body = errors[result.code];
          }
        }
        return (
          <td
            key={c}
            data-cell={`${r}:${c}`}
            title={isFormula(raw) ? raw : undefined}
            className={classes(
              "cell " + kind,
              ["is-selected", within(selected, c)],
              ["is-focus", focusCol === c],
              ["is-ref", refs !== null && refs.has(c)],
              ["is-fill", within(fill, c) && !within(selected, c)],
            )}
            onMouseDown={(e) => handlers.current.onCellMouseDown(e, cell)}
            onMouseEnter={() => handlers.current.onCellMouseEnter(cell)}
            onDoubleClick={() => handlers.current.onCellDoubleClick(cell)}
            onContextMenu={(e) => handlers.current.onContextMenu(e, { kind: "cell", row: r, col: c })}
          >
            {body}
          </td>
        );
      })}
      {cols[1] < cells.length - 1 && <td className="grid-spacer" colSpan={cells.length - 1 - cols[1]} />}
      {total !== undefined && (
        <td className="cell total">
          <CopyableValue value={total} />
        </td>
      )}
    </tr>
  );
}, sameRow);

interface GridHeadProps {
  header: readonly string[];
  excel: boolean;
  /** The selected columns. */
  active: readonly [number, number];
  /** The totals column's title, or null without one. */
  totalsTitle: string | null;
  handlers: RefObject<GridHandlers>;
}

const sameHead = (a: GridHeadProps, b: GridHeadProps) =>
  a.excel === b.excel &&
  a.totalsTitle === b.totalsTitle &&
  sameRange(a.active, b.active) &&
  (a.header === b.header || (a.header.length === b.header.length && a.header.every((t, c) => t === b.header[c])));

/** The row of column titles; like the data rows it is drawn again only when it changes. */
export const GridHead = memo(function GridHead({ header, excel, active, totalsTitle, handlers }: GridHeadProps) {
  const t = texts().table;
  return (
    <tr>
      {excel && <th className="corner" />}
      {header.map((title, c) => (
        <th
          key={c}
          className={classes("col-head", ["is-active", c >= active[0] && c <= active[1]])}
          onMouseDown={(e) => handlers.current.onColHeadMouseDown(e, c)}
          onContextMenu={(e) => handlers.current.onContextMenu(e, { kind: "col", col: c })}
        >
          {excel && <span className="col-letter">{columnName(c)}</span>}
          <input
            className="col-title"
            value={title}
            placeholder={excel ? t.columnTitle : undefined}
            onFocus={() => handlers.current.onTitleFocus()}
            onBlur={() => handlers.current.onTitleBlur()}
            onChange={(e) => handlers.current.onTitleChange(c, e.target.value)}
            onKeyDown={(e) => handlers.current.onTitleKey(e)}
          />
          {excel && (
            <span
              className="col-resize"
              title={t.columnResize}
              onMouseDown={(e) => handlers.current.onResizeMouseDown(e, c)}
            />
          )}
        </th>
      ))}
      {totalsTitle !== null && <th className="total-head">{totalsTitle}</th>}
    </tr>
  );
}, sameHead);
