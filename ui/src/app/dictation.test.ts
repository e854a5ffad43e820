// @vitest-environment jsdom
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountEditor, showCursor } from "../editor/editorTesting";
import { setUiLanguage } from "../model/settings/language";
import { putDictation } from "./dictation";

const result = (said: string) => ({
  said,
  path: ".files/2026-12-17-10-05-00-voice.m4a",
  label: "Recording 17 Dec, 10:05",
  when: "17 Dec, 10:05",
});
const LINK = "[🎙 Recording 17 Dec, 10:05](.files/2026-12-17-10-05-00-voice.m4a)";

beforeEach(() => setUiLanguage("en"));
afterEach(() => {
  document.body.innerHTML = "";
});

describe("putDictation", () => {
  it("inserts at the cursor as one paste, with the cursor after the link and the editor focused", async () => {
    const pastes: boolean[] = [];
    const { view } = mountEditor("ab|cd", [
      EditorView.updateListener.of((u) => {
        for (const tr of u.transactions) if (tr.docChanged) pastes.push(tr.isUserEvent("input.paste"));
      }),
    ]);
    const focus = vi.spyOn(view, "focus");
    const create = vi.fn();
    await putDictation(view, result("buy  milk"), create);
    expect(showCursor(view)).toBe(`ab\nBuy milk\n${LINK}|\ncd`);
    expect(pastes).toEqual([true]);
    expect(focus).toHaveBeenCalled();
    expect(create).not.toHaveBeenCalled();
  });

  it.each([
    [
      "named by its first words",
      "buy milk, then bread. and more",
      "buy milk, then bread. and more",
      `Buy milk, then bread. and more\n\n${LINK}\n`,
    ],
    ["named by the time when nothing was heard", "", "Voice note 17 Dec, 10.05", `${LINK}\n`],
  ])("without an editor makes a new note %s", async (_name, said, name, text) => {
    const create = vi.fn(async () => "id");
    await putDictation(null, result(said), create);
    expect(create).toHaveBeenCalledWith(name, text);
  });
});
