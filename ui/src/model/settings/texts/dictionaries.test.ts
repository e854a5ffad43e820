import { describe, expect, it } from "vitest";
import { en } from "./en";
import { ru } from "./ru";
import { MENU_LABEL_KEYS, type MenuLabels } from "../menuLabels";

type Node = unknown;

function paramNames(fn: Function): string[] {
  const source = fn.toString();
  const head = source.slice(0, source.indexOf("=>"));
  const inner = head.includes("(") ? head.slice(head.indexOf("(") + 1, head.lastIndexOf(")")) : head;
  return inner
    .split(",")
    .map((p) => p.replace(/[:=].*$/s, "").trim())
    .filter(Boolean);
}

/** Every difference of shape between two dictionaries, as "path: problem" lines. */
function shapeDifferences(a: Node, b: Node, path = ""): string[] {
  if (typeof a === "function" || typeof b === "function") {
    if (typeof a !== "function" || typeof b !== "function") return [`${path}: function in one only`];
    if (a.length !== b.length) return [`${path}: ${a.length} parameters vs ${b.length}`];
    const [na, nb] = [paramNames(a), paramNames(b)];
    return na.join() === nb.join() ? [] : [`${path}: parameters ${na} vs ${nb}`];
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    if (!Array.isArray(a) || !Array.isArray(b)) return [`${path}: list in one only`];
    if (a.length !== b.length) return [`${path}: ${a.length} entries vs ${b.length}`];
    return a.flatMap((item, i) => shapeDifferences(item, b[i], `${path}[${i}]`));
  }
  if (typeof a === "object" && a !== null) {
    if (typeof b !== "object" || b === null) return [`${path}: group in one only`];
    const [ka, kb] = [Object.keys(a), Object.keys(b)];
    if (ka.join("|") !== kb.join("|")) return [`${path}: keys ${ka} vs ${kb}`];
    return ka.flatMap((k) => shapeDifferences((a as any)[k], (b as any)[k], path ? `${path}.${k}` : k));
  }
  if (typeof a !== typeof b) return [`${path}: ${typeof a} vs ${typeof b}`];
  return [];
}

/** Leaves in the dictionaries' sense: texts, text functions and whole lists. */
function leafCount(node: Node): number {
  if (typeof node !== "object" || node === null || Array.isArray(node)) return 1;
  return Object.values(node).reduce((n: number, v) => n + leafCount(v), 0);
}

/** Every plain text of a dictionary with its path, lists included. */
function allTexts(node: Node, path = ""): [string, string][] {
  if (typeof node === "string") return [[path, node]];
  if (typeof node !== "object" || node === null) return [];
  return Object.entries(node).flatMap(([k, v]) => allTexts(v, path ? `${path}.${k}` : k));
}

describe("the two dictionaries", () => {
  it("have the same keys in the same order and text functions with the same parameters", () => {
    expect(shapeDifferences(en, ru)).toEqual([]);
  });

  it("catches a missing key and a different parameter list", () => {
    expect(shapeDifferences({ a: "x", b: { c: "y" } }, { a: "x", b: {} })).toEqual(["b: keys c vs "]);
    expect(shapeDifferences({ f: (a: string, b: string) => a + b }, { f: (b: string, a: string) => a + b })).toEqual([
      "f: parameters a,b vs b,a",
    ]);
  });

  it.each([
    ["en", en],
    ["ru", ru],
  ])("%s holds 44 top-level entries and 532 leaves", (_, dict) => {
    expect(Object.keys(dict)).toHaveLength(44);
    expect(leafCount(dict)).toBe(532);
  });

  it.each([
    ["quickOpen", 2],
    ["tabs", 9],
    ["sidebar", 27],
    ["window", 7],
    ["settings", 43],
    ["shortcutGroups", 2],
    ["actions", 20],
    ["reserved", 14],
    ["editor", 56],
    ["status", 6],
    ["table", 28],
    ["quick", 2],
    ["help", 2],
    ["errors", 10],
    ["failures", 29],
    ["menu", 23],
    ["fileChooser", 3],
    ["notices", 3],
    ["updates", 12],
    ["whatsNew", 5],
    ["voice", 21],
    ["uninstall", 20],
    ["phone", 95],
    ["slash", 3],
    ["noteMenu", 9],
    ["tags", 7],
    ["archive", 5],
    ["noteStatus", 3],
    ["account", 46],
    ["reports", 6],
  ] as const)("group %s has %i leaves", (group, count) => {
    expect(leafCount(en[group])).toBe(count);
  });

  it("list the menu labels in the host's order", () => {
    expect(Object.keys(en.menu)).toEqual([
      "open",
      "quick",
      "settings",
      "quit",
      "about",
      "services",
      "hide",
      "hideOthers",
      "showAll",
      "edit",
      "undo",
      "redo",
      "cut",
      "copy",
      "paste",
      "selectAll",
      "window",
      "minimize",
      "zoom",
      "fullscreen",
      "whatsNew",
      "checkUpdates",
      "uninstall",
    ]);
  });

  it.each([
    ["en", en.menu],
    ["ru", ru.menu],
  ] as [string, MenuLabels][])("%s menu group is the menu labels record the host reads", (_, menu) => {
    expect(Object.keys(menu)).toEqual([...MENU_LABEL_KEYS]);
    expect(Object.values(menu).every((text) => typeof text === "string" && text.length > 0)).toBe(true);
  });

  it.each([
    ["en", en],
    ["ru", ru],
  ])("%s uses typographic marks: one ellipsis character, no straight quotes in prose", (lang, dict) => {
    const prose = allTexts(dict).filter(([path]) => !/^help\.groups\.\d+\.items\.\d+\.example$/.test(path));
    expect(prose.filter(([, t]) => t.includes("...")).map(([p]) => p)).toEqual([]);
    expect(prose.filter(([, t]) => t.includes('"')).map(([p]) => p)).toEqual([]);
    if (lang === "en") expect(prose.filter(([, t]) => t.includes("'")).map(([p]) => p)).toEqual([]);
  });
});

/** Every text and the source of every text function, by path. */
function allSources(node: Node, path = ""): [string, string][] {
  if (typeof node === "string" || typeof node === "function") return [[path, String(node)]];
  if (typeof node !== "object" || node === null) return [];
  return Object.entries(node).flatMap(([k, v]) => allSources(v, path ? `${path}.${k}` : k));
}

describe("quotation marks follow the language", () => {
  it.each([
    ["en", en, /[«»„]/],
    ["ru", ru, /[“”]/],
  ])("%s has none of the other language's quotation marks", (_, dict, foreign) => {
    expect(allSources(dict).filter(([, text]) => foreign.test(text))).toEqual([]);
  });
});

describe("text functions", () => {
  it.each([
    [
      "en group with notes and subgroups",
      en.sidebar.deleteGroupQuestion("Work", 1, true),
      "Move group “Work” with all subgroups and 1 note to trash?",
    ],
    [
      "en group without notes or subgroups",
      en.sidebar.deleteGroupQuestion("Work", 0, false),
      "Move group “Work” to trash?",
    ],
    [
      "en group with 3 notes",
      en.sidebar.deleteGroupQuestion("Work", 3, false),
      "Move group “Work” and 3 notes to trash?",
    ],
    [
      "ru group with 2 notes and subgroups",
      ru.sidebar.deleteGroupQuestion("Работа", 2, true),
      "Удалить группу «Работа» со всеми подгруппами и 2 заметки в корзину?",
    ],
    [
      "ru group with 5 notes",
      ru.sidebar.deleteGroupQuestion("Работа", 5, false),
      "Удалить группу «Работа» и 5 заметок в корзину?",
    ],
    [
      "ru group with 21 notes",
      ru.sidebar.deleteGroupQuestion("Работа", 21, false),
      "Удалить группу «Работа» и 21 заметку в корзину?",
    ],
    ["en tab hint in a group", en.tabs.hint("Work"), "Group “Work”. Double-click to rename"],
    ["en tab hint at the top level", en.tabs.hint(""), "Double-click to rename"],
    ["ru tab hint in a group", ru.tabs.hint("Работа"), "Группа «Работа». Двойной клик — переименовать"],
    ["en name taken at the top level", en.failures.nameTakenIn("", "Plan"), "The top level already has “Plan”"],
    ["en name taken in a group", en.failures.nameTakenIn("Work", "Plan"), "Group “Work” already has “Plan”"],
    ["ru name taken at the top level", ru.failures.nameTakenIn("", "План"), "В списке без группы уже есть «План»"],
    ["ru name taken in a group", ru.failures.nameTakenIn("Работа", "План"), "В группе «Работа» уже есть «План»"],
    ["en one row", en.table.deleteRows(3, 3), "Delete row 3"],
    ["en rows", en.table.deleteRows(2, 5), "Delete rows 2–5"],
    ["ru columns", ru.table.deleteColumns("B", "D"), "Удалить столбцы B–D"],
    ["ru one column", ru.table.deleteColumns("C", "C"), "Удалить столбец C"],
    ["en rates date", en.status.rates("05.03.2026"), "Exchange rates of 05.03.2026"],
    ["en tags title", en.tags.title("Plan"), "Tags of “Plan”"],
    ["ru rates date", ru.status.rates("05.03.2026"), "Курсы валют на 05.03.2026"],
    [
      "en too long",
      en.status.tooLong("20,000", "2"),
      "Too long to calculate (over 20,000 lines or 2 MB): shown as plain text",
    ],
    [
      "ru too long",
      ru.status.tooLong("20 000", "2"),
      "Слишком длинная заметка для вычислений (больше 20 000 строк или 2 МБ): показана как обычный текст",
    ],
    ["en shortcut taken", en.settings.taken("⌘B", "Bold"), "⌘B is already used: “Bold”"],
    [
      "ru quick placeholder",
      ru.quick.placeholder("Входящие"),
      "Запись в «Входящие»: текст или расчёт, Enter — сохранить",
    ],
    ["phone placeholder passes through", en.sidebar.deleteGroupQuestion("{0}", 0, false), "Move group “{0}” to trash?"],
  ])("%s", (_, actual, expected) => {
    expect(actual).toBe(expected);
  });

  it.each([
    [0, "0 notes", "0 заметок"],
    [1, "1 note", "1 заметка"],
    [2, "2 notes", "2 заметки"],
    [5, "5 notes", "5 заметок"],
    [11, "11 notes", "11 заметок"],
    [12, "12 notes", "12 заметок"],
    [21, "21 notes", "21 заметка"],
    [22, "22 notes", "22 заметки"],
    [111, "111 notes", "111 заметок"],
    [1.5, "1.5 notes", "1.5 заметки"],
  ])("%s notes counts as “%s” and «%s»", (n, english, russian) => {
    expect(en.phone.notesCount(n)).toBe(english);
    expect(ru.phone.notesCount(n)).toBe(russian);
  });
});
