import { describe, expect, it } from "vitest";
import type { CalcEnv } from "../../calc/types";
import { env } from "../../calc/testing";
import { INBOX_ID } from "../notes/ids";
import { defaultPrefs } from "../settings/prefs";
import { en } from "../settings/texts/en";
import { ru } from "../settings/texts/ru";
import { buildPhoneState, phoneStateJson, phoneTexts, PhoneTotals, type PhoneInputs, type PhoneNote } from "./snapshot";

const now = new Date(2026, 2, 15, 12, 0).getTime();
const day = 86_400_000;

function inputs(change: Partial<PhoneInputs> = {}): PhoneInputs {
  const library = new Map([
    [INBOX_ID, "first\n\nsecond\nthird\nfourth"],
    ["Work/plan", "2+2\nlunch 10"],
    ["Work/Deep/old", "old text"],
    ["zeta", ""],
  ]);
  return {
    notes: {
      ready: true,
      order: [...library.keys()],
      pinned: ["zeta"],
      modifiedAt: new Map([
        [INBOX_ID, now - 1000],
        ["Work/plan", now - day],
        ["Work/Deep/old", 0],
      ]),
      groups: ["Empty"],
      library,
      note: { id: INBOX_ID },
      marks: {
        "Work/plan": { tags: ["b", "а"], archived: false },
        "Work/Deep/old": { tags: ["z"], archived: true },
      },
      tagColors: { b: "red" },
      error: null,
    },
    sort: "manual",
    dictionary: en,
    canUndo: false,
    canRedo: false,
    editing: false,
    account: { email: null, status: "Never", busy: false, paid: false, sync: false },
    formats: [],
    prefs: { ...defaultPrefs(), language: "en" },
    version: null,
    query: null,
    trash: null,
    colorHex: [
      ["gray", "#888"],
      ["red", "#f00"],
    ],
    total: (text) => (text.startsWith("2+2") ? "14" : null),
    displayName: (id) => (id === INBOX_ID ? "Inbox" : id.slice(id.lastIndexOf("/") + 1)),
    now,
    ...change,
  };
}

describe("buildPhoneState", () => {
  it("lists its keys in the protocol's order", () => {
    expect(Object.keys(buildPhoneState(inputs()))).toEqual([
      "ready",
      "texts",
      "notes",
      "groups",
      "sort",
      "tags",
      "knownTags",
      "tagColors",
      "open",
      "canUndo",
      "canRedo",
      "editing",
      "account",
      "keypad",
      "formats",
      "error",
      "askReports",
      "settings",
      "search",
      "trash",
      "functions",
      "colors",
    ]);
    expect(Object.keys(buildPhoneState(inputs()).notes[0])).toEqual([
      "id",
      "name",
      "group",
      "preview",
      "modified",
      "modifiedLabel",
      "pinned",
      "inbox",
      "total",
      "section",
      "last",
      "tags",
      "archived",
    ]);
  });

  it("gives each note its list place, preview, total, section and marks; `last` only for the Inbox", () => {
    const state = buildPhoneState(inputs());
    expect(state.notes.map((n) => n.id)).toEqual([INBOX_ID, "zeta", "Work/plan", "Work/Deep/old"]);
    const [inbox, zeta, plan, old] = state.notes;
    expect(inbox).toMatchObject({ name: "Inbox", inbox: true, preview: "first\nsecond", last: ["third", "fourth"] });
    expect(inbox.section).toBe("today");
    expect(zeta).toMatchObject({ pinned: true, preview: "", modified: 0, modifiedLabel: "", total: null, last: [] });
    expect(plan).toMatchObject({ group: "Work", total: "14", section: "yesterday", modifiedLabel: "Yesterday" });
    expect(plan.last).toEqual([]);
    expect(old).toMatchObject({ group: "Work/Deep", archived: true, tags: ["z"] });
  });

  it("sorts tags in Russian order, leaves archived notes' tags out of `tags` and colours every known tag", () => {
    const state = buildPhoneState(inputs());
    expect(state.tags).toEqual(["а", "b"]);
    expect(state.knownTags).toEqual(["а", "b", "z"]);
    expect(state.tagColors.b).toBe("red");
    expect(Object.keys(state.tagColors)).toEqual(["а", "b", "z"]);
  });

  it("counts groups at every depth and fills the settings, keypad and colours", () => {
    const state = buildPhoneState(inputs({ version: "1.2.0" }));
    expect(state.groups.map((g) => [g.path, g.count, g.countLabel])).toEqual([
      ["Empty", 0, "0 notes"],
      ["Work", 2, "2 notes"],
      ["Work/Deep", 1, "1 note"],
    ]);
    expect(state.keypad).toEqual({ chips: ["(", ")", "%", "=", "sum", "total", "prev", "€", "$"], decimal: "." });
    expect(state.settings.version).toBe("1.2.0");
    expect(state.settings.options.decimals).toEqual([
      ["auto", "Auto"],
      ["0", "0"],
      ["2", "2"],
      ["4", "4"],
    ]);
    expect(state.settings.options.zoom[2]).toEqual(["115", "Large"]);
    expect(state.colors).toEqual([
      { name: "gray", label: "Gray", hex: "#888" },
      { name: "red", label: "Red", hex: "#f00" },
    ]);
    expect(state.functions[0]).toEqual({ name: "SUM", hint: "SUM(values) — Sum" });
    expect(state.open).toEqual({ id: INBOX_ID, name: "Inbox" });
  });

  it("searches only for a query that is not blank, trimmed", () => {
    expect(buildPhoneState(inputs({ query: "   " })).search).toBeNull();
    const search = buildPhoneState(inputs({ query: " lunch " })).search;
    expect(search).toEqual({
      query: "lunch",
      hits: [{ id: "Work/plan", name: "plan", group: "Work", lines: [{ line: 1, text: "lunch 10" }] }],
    });
  });

  it("speaks the language of its dictionary", () => {
    const state = buildPhoneState(inputs({ dictionary: ru, prefs: { ...defaultPrefs(), language: "ru" } }));
    expect(state.keypad.decimal).toBe(",");
    expect(state.texts.notes).toBe(ru.phone.notes);
    expect(state.functions[0].name).toBe("СУММ");
  });
});

describe("the note cache", () => {
  it("reuses a note while nothing it shows changed and builds it again when its text or the day changes", () => {
    const noteCache = new Map();
    const base = inputs({ noteCache });
    const first = buildPhoneState(base);
    const again = buildPhoneState({ ...base, now: base.now + 60_000 });
    expect(again.notes).toEqual(first.notes);
    again.notes.forEach((note, i) => expect(note).toBe(first.notes[i]));

    const library = new Map(base.notes.library).set("Work/plan", "3+3\nnew");
    const edited = buildPhoneState({ ...base, notes: { ...base.notes, library }, total: () => "6" });
    const plan = edited.notes.find((n) => n.id === "Work/plan")!;
    expect(plan).toMatchObject({ preview: "3+3\nnew", total: "6" });
    expect(edited.notes.find((n) => n.id === "zeta")).not.toBe(plan);

    const nextDay = buildPhoneState({ ...base, now: now + day });
    expect(nextDay.notes.find((n) => n.id === "Work/plan")!.section).toBe("week");
  });
});

describe("phoneStateJson", () => {
  /** A small seeded generator (mulberry32): the same seed always gives the same changes. */
  function generator(seed: number) {
    let a = seed >>> 0;
    const next = () => {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
    return {
      int: (n: number) => Math.floor(next() * n),
      pick: <T>(xs: readonly T[]) => xs[Math.floor(next() * xs.length)],
    };
  }

  it("writes the text JSON.stringify writes, through a seeded run of changes, and writes only changed notes again", () => {
    for (let seed = 1; seed <= 20; seed++) {
      const random = generator(seed);
      const noteCache = new Map();
      const written = new Map<PhoneNote, string>();
      let input = inputs({ noteCache });
      for (let step = 0; step < 30; step++) {
        const store = input.notes;
        const ids = [...store.library.keys()];
        const id = random.pick(ids);
        const library = new Map(store.library);
        let change: Partial<PhoneInputs> = {};
        switch (random.int(8)) {
          case 0:
            library.set(id, `${random.pick(["2+2", "lunch 10", '"quoted" \\ text', "émoji 🙂", ""])}\n${step}`);
            change = { notes: { ...store, library } };
            break;
          case 1:
            library.set(`New/n${seed}-${step}`, `new ${step}`);
            change = { notes: { ...store, library, order: [...store.order, `New/n${seed}-${step}`] } };
            break;
          case 2:
            library.delete(id);
            change = { notes: { ...store, library, order: store.order.filter((x) => x !== id) } };
            break;
          case 3:
            change = { notes: { ...store, pinned: store.pinned.includes(id) ? [] : [id] } };
            break;
          case 4:
            change = {
              notes: {
                ...store,
                marks: {
                  ...store.marks,
                  [id]: { tags: [random.pick(["a", "б", "x y"])], archived: random.int(2) === 0 },
                },
              },
            };
            break;
          case 5:
            change = { now: input.now + random.pick([60_000, day]) };
            break;
          case 6:
            change = random.int(2)
              ? { dictionary: ru, prefs: { ...input.prefs, language: "ru" } }
              : { dictionary: en, prefs: { ...input.prefs, language: "en" } };
            break;
          default:
            change = { editing: !input.editing, formats: random.int(2) ? ["bold"] : [] };
        }
        input = { ...input, ...change };
        const state = buildPhoneState(input);
        const before = written.size;
        const unchanged = state.notes.filter((note) => written.has(note)).length;
        expect(phoneStateJson(state, written), `seed ${seed}, step ${step}`).toBe(JSON.stringify(state));
        expect(written.size - before, `seed ${seed}, step ${step}`).toBe(state.notes.length - unchanged);
      }
    }
  });

  it("writes one note again after an edit of its text", () => {
    const noteCache = new Map();
    const written = new Map<PhoneNote, string>();
    const base = inputs({ noteCache });
    phoneStateJson(buildPhoneState(base), written);
    const library = new Map(base.notes.library).set("Work/plan", "3+3");
    const edited = buildPhoneState({ ...base, notes: { ...base.notes, library } });
    phoneStateJson(edited, written);
    expect(written.size).toBe(base.notes.library.size + 1);
  });
});

describe("phoneTexts", () => {
  it("puts placeholders in place of arguments and adds the format, account and update families", () => {
    const t = phoneTexts(en);
    expect(t.version).toBe("Version {0}");
    expect(t.deleted).toBe("“{0}” is in the trash");
    expect(t.deleteNoteQuestion).toContain("{0}");
    expect(t["format.newNote"]).toBe("New note");
    expect(t["acc.title"]).toBe(en.account.title);
    expect(t["acc.codeSent"]).toContain("{0}");
    expect(t["acc.section"]).toBe("Account");
    expect(t["acc.errors"]).toBeUndefined();
    expect(t["upd.updateTo"]).toBe("Update to {0} · {1}");
    expect(Object.values(t).every((v) => typeof v === "string")).toBe(true);
    expect(Object.keys(phoneTexts(ru)).sort()).toEqual(Object.keys(t).sort());
  });
});

describe("PhoneTotals", () => {
  it("evaluates each text once per env and starts afresh with a new env", () => {
    const seen: string[] = [];
    const totals = new PhoneTotals((text) => {
      seen.push(text);
      return text.length ? String(text.length) : null;
    });
    const a = {} as CalcEnv;
    const b = {} as CalcEnv;
    expect(totals.total("abc", a)).toBe("3");
    expect(totals.total("abc", a)).toBe("3");
    expect(totals.total("", a)).toBeNull();
    expect(totals.total("", a)).toBeNull();
    expect(seen).toEqual(["abc", ""]);
    totals.total("abc", b);
    expect(totals.evaluations).toBe(3);
  });

  it("computes the note's real total", () => {
    const totals = new PhoneTotals();
    const calcEnv = env();
    const state = buildPhoneState(inputs({ total: (text) => totals.total(text, calcEnv) }));
    expect(state.notes.find((n) => n.id === "Work/plan")!.total).toBe("4");
  });
});
