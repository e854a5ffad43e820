import { describe, expect, it } from "vitest";
import {
  columnIndex,
  columnName,
  commitCellText,
  formulaRects,
  rectRef,
  rewriteRefs,
  shiftRefs,
  shiftRefsForEdit,
} from "./refs";

describe("column letters", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [27, "AB"],
    [51, "AZ"],
    [52, "BA"],
    [701, "ZZ"],
  ])("column %i is %s and back", (index, letters) => {
    expect(columnName(index)).toBe(letters);
    expect(columnIndex(letters)).toBe(index);
    expect(columnIndex(letters.toLowerCase())).toBe(index);
  });

  it.each([
    [{ top: 1, left: 1, bottom: 1, right: 1 }, "B2"],
    [{ top: 0, left: 0, bottom: 2, right: 2 }, "A1:C3"],
  ])("rectRef %o is %s", (rect, text) => {
    expect(rectRef(rect)).toBe(text);
  });
});

describe("formulaRects", () => {
  it("lists ranges first with ordered corners, then single references, all in text order", () => {
    expect(formulaRects('=B3 + SUM(c3:a1) * "D4" + AA10 + A1:B1')).toEqual([
      { top: 0, left: 0, bottom: 2, right: 2 },
      { top: 0, left: 0, bottom: 0, right: 1 },
      { top: 2, left: 1, bottom: 2, right: 1 },
      { top: 3, left: 3, bottom: 3, right: 3 },
      { top: 9, left: 26, bottom: 9, right: 26 },
    ]);
  });

  it.each([
    ["plain text A1", []],
    ["=ABC1 + x_A1 + A1b + ПA1 + LOG10(5)", []],
    ["=A01", [{ top: 0, left: 0, bottom: 0, right: 0 }]],
    ["=2A1", [{ top: 0, left: 0, bottom: 0, right: 0 }]],
    ["=A0", [{ top: -1, left: 0, bottom: -1, right: 0 }]],
  ])("%s", (text, rects) => {
    expect(formulaRects(text)).toEqual(rects);
  });
});

describe("commitCellText", () => {
  it.each([
    ["=a1*2", "=A1*2"],
    ["=ROUND(A1;2", "=ROUND(A1;2)"],
    ["=sum(a1:b2", "=sum(A1:B2)"],
    ["=a01 + b1:c2  ", "=A01 + B1:C2"],
    ['=IF(A1>0; "(" ; ROUND(a1; 1', '=IF(A1>0; "(" ; ROUND(A1; 1))'],
    ["=1)) + (2", "=1)) + (2)"],
    ["a1 (plain", "a1 (plain"],
    ["  =x(", "  =x()"],
  ])("%s is stored as %s", (typed, stored) => {
    expect(commitCellText(typed)).toBe(stored);
  });
});

describe("rewriteRefs", () => {
  const down = (cell: { row: number; col: number }) => ({ row: cell.row + 1, col: cell.col });
  it("rewrites ranges then singles, in upper case and without leading zeros", () => {
    expect(rewriteRefs("=a01 + SUM(b1:b02) + a2", down)).toBe("=A2 + SUM(B2:B3) + A3");
  });

  it("leaves plain cells and references glued to a stray colon as they are", () => {
    expect(rewriteRefs("A1 + 1", down)).toBe("A1 + 1");
    expect(rewriteRefs("=A1:B2:C3", down)).toBe("=A2:B3:C3");
  });

  it("uses the range map when an end is lost, else loses the whole range", () => {
    const lose = () => null;
    expect(rewriteRefs("=SUM(A1:A3)+A1", lose)).toBe("=SUM(#ССЫЛКА)+#ССЫЛКА");
    expect(
      rewriteRefs("=SUM(A1:A3)", lose, () => [
        { row: 5, col: 0 },
        { row: 6, col: 0 },
      ]),
    ).toBe("=SUM(A6:A7)");
  });
});

describe("shiftRefsForEdit", () => {
  it.each([
    ["row insert above", "=SUM(A1:A3)", "row", 0, 1, "=SUM(A2:A4)"],
    ["row insert inside a range grows it", "=SUM(A1:A3)+A3", "row", 1, 1, "=SUM(A1:A4)+A4"],
    ["row insert below leaves it", "=SUM(A1:A3)", "row", 3, 1, "=SUM(A1:A3)"],
    ["column insert", "=A1+B1+C1", "col", 1, 1, "=A1+C1+D1"],
    ["row delete loses a single", "=A2+A3", "row", 1, -1, "=#ССЫЛКА+A2"],
    ["range shrinks: first row deleted", "=SUM(A1:A5)", "row", 0, -1, "=SUM(A1:A4)"],
    ["range shrinks: middle row deleted", "=SUM(A1:A5)", "row", 2, -1, "=SUM(A1:A4)"],
    ["range shrinks: last row deleted", "=SUM(A1:A5)", "row", 4, -1, "=SUM(A1:A4)"],
    ["reversed range shrinks toward its other end", "=SUM(A5:A1)", "row", 4, -1, "=SUM(A4:A1)"],
    ["reversed range, far end deleted", "=SUM(A5:A1)", "row", 0, -1, "=SUM(A4:A1)"],
    ["one-row range is lost", "=SUM(B2:B2)", "row", 1, -1, "=SUM(#ССЫЛКА)"],
    ["one-row wide range is lost", "=SUM(A2:C2)", "row", 1, -1, "=SUM(#ССЫЛКА)"],
    ["column delete shrinks a row range", "=SUM(A1:C1)", "col", 1, -1, "=SUM(A1:B1)"],
    ["column delete, other rows unaffected", "=SUM(A1:A3)", "col", 1, -1, "=SUM(A1:A3)"],
  ] as const)("%s", (_, formula, axis, k, delta, expected) => {
    expect(shiftRefsForEdit(formula, axis, k, delta)).toBe(expected);
  });
});

describe("shiftRefs", () => {
  it.each([
    ["=B1*2", 1, 0, "=B2*2"],
    ["=SUM(A1:B2)+C3", 2, 1, "=SUM(B3:C4)+D5"],
    ["=A2+B1", -1, 0, "=A1+#ССЫЛКА"],
    ["=SUM(A1:A3)", -1, 0, "=SUM(#ССЫЛКА)"],
    ["=B1", 0, -2, "=#ССЫЛКА"],
    ["=Z1", 0, 1, "=AA1"],
  ])("%s moved by %i, %i is %s", (formula, dr, dc, expected) => {
    expect(shiftRefs(formula, dr, dc)).toBe(expected);
  });
});
