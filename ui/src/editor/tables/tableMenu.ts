/** The grid's context menu: its items in their order, built from the grid's actions. */
import type { MenuItem } from "../../kit";
import { texts } from "../../model/settings/language";
import { bindingDisplay } from "../../model/settings/shortcuts";
import type { CellRect } from "../../tables/model";
import { columnName } from "../../tables/refs";

export interface TableMenuActions {
  cut(): void;
  copy(): void;
  paste(): void;
  clear(): void;
  fillDown(): void;
  insertRow(index: number): void;
  insertColumn(index: number): void;
  deleteRows(): void;
  deleteColumns(): void;
  deleteTable(): void;
}

export function tableMenuItems(selection: CellRect, actions: TableMenuActions): MenuItem[] {
  const t = texts().table;
  return [
    { label: t.cut, hint: bindingDisplay("Mod+KeyX"), run: actions.cut },
    { label: t.copy, hint: bindingDisplay("Mod+KeyC"), run: actions.copy },
    { label: t.paste, hint: bindingDisplay("Mod+KeyV"), run: actions.paste },
    null,
    { label: t.clear, hint: "Delete", run: actions.clear },
    {
      label: t.fillDown,
      hint: bindingDisplay("Mod+KeyD"),
      disabled: selection.top === selection.bottom,
      run: actions.fillDown,
    },
    null,
    { label: t.insertRowAbove, run: () => actions.insertRow(selection.top) },
    { label: t.insertRowBelow, run: () => actions.insertRow(selection.bottom + 1) },
    { label: t.insertColumnLeft, run: () => actions.insertColumn(selection.left) },
    { label: t.insertColumnRight, run: () => actions.insertColumn(selection.right + 1) },
    null,
    { label: t.deleteRows(selection.top + 1, selection.bottom + 1), danger: true, run: actions.deleteRows },
    {
      label: t.deleteColumns(columnName(selection.left), columnName(selection.right)),
      danger: true,
      run: actions.deleteColumns,
    },
    null,
    { label: t.deleteTable, danger: true, run: actions.deleteTable },
  ];
}
