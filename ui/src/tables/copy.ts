/**
 * Copies of a note with its results: readable text with " = result" after calculation lines,
 * or label-tab-value lines for spreadsheets; tables become tables of their values.
 */
import { evaluateNote } from "../calc/note";
import { isPlainNumber, lineTitle } from "../calc/lines";
import type { CalcEnv } from "../calc/types";
import { evaluateTable } from "./evaluate";
import { findTables } from "./find";
import { parseTable } from "./model";
import { defaultPlainText, displayLineText, type PlainRenderer } from "./plain";

/** "table" is for spreadsheets; anything else reads as "text". */
export type CopyMode = "text" | "table";

function markdownRow(cells: readonly string[]): string {
  return "| " + cells.join(" | ") + " |";
}

/** One table block's value form: a Markdown table, or tab-separated rows in mode "table". */
export function tableCopyText(blockText: string, env: CalcEnv, mode: CopyMode | string): string {
  const model = parseTable(blockText);
  const evaluation = evaluateTable(model, env);
  const spreadsheet = mode === "table";
  const rows = model.rows.map((row, r) =>
    row.map((text, c) => {
      const result = evaluation.cells[r][c];
      if (result.kind === "value") return spreadsheet ? result.copy : result.value;
      return result.kind === "error" ? "#ERROR" : text;
    }),
  );
  if (spreadsheet) return [model.header, ...rows].map((cells) => cells.join("\t")).join("\n");
  return [markdownRow(model.header), markdownRow(model.header.map(() => "---")), ...rows.map(markdownRow)].join("\n");
}

export function copyNoteText(
  text: string,
  env: CalcEnv,
  mode: CopyMode | string,
  plain?: PlainRenderer | null,
): string {
  const renderer = plain ?? defaultPlainText;
  const evaluation = evaluateNote(text, env);
  const { lines, results, lineById, tables } = evaluation;
  const titleOf = (id: number) => {
    const index = lineById.get(id);
    return index === undefined ? "?" : lineTitle(lines[index]);
  };
  const sourceLines = text.split("\n");
  const tableAt = new Map(tables.map((block) => [block.fromLine, block]));

  const out: string[] = [];
  for (let i = 0; i < lines.length; i++) {
    const block = tableAt.get(i);
    if (block) {
      out.push(tableCopyText(sourceLines.slice(block.fromLine, block.toLine + 1).join("\n"), env, mode));
      i = block.toLine;
      continue;
    }
    const line = lines[i];
    const result = results[i];
    const display = displayLineText(line.body, titleOf, {
      plain: renderer,
      calculation: result.kind !== "text",
    });
    if (result.kind !== "value") {
      out.push(display);
    } else if (mode === "table") {
      const label = line.label ?? display.replace(/=\s*$/, "").trim();
      out.push(label + "\t" + result.copy);
    } else if (line.label !== null && isPlainNumber(line.expr)) {
      out.push(display);
    } else {
      out.push(display.replace(/\s*=\s*$/, "") + " = " + result.value);
    }
  }
  return out.join("\n");
}

export interface ExpandedCopy {
  lines: string[];
  /** Per output line, the index of the line it came from, or -1 for lines of an expanded table. */
  source: number[];
}

/** The lines of a copied piece of a note with every table block replaced by its values. */
export function expandTablesForCopy(text: string, env: CalcEnv): ExpandedCopy {
  const input = text.split("\n");
  const tableAt = new Map(findTables(input).map((block) => [block.fromLine, block]));
  const lines: string[] = [];
  const source: number[] = [];
  for (let i = 0; i < input.length; i++) {
    const block = tableAt.get(i);
    if (!block) {
      lines.push(input[i]);
      source.push(i);
      continue;
    }
    for (const line of tableCopyText(input.slice(block.fromLine, block.toLine + 1).join("\n"), env, "text").split(
      "\n",
    )) {
      lines.push(line);
      source.push(-1);
    }
    i = block.toLine;
    const next = input[i + 1];
    if (next !== undefined && next.trim() !== "") {
      lines.push("");
      source.push(-1);
    }
  }
  return { lines, source };
}
