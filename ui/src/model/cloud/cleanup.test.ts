import { describe, expect, it } from "vitest";
import {
  BASE_PROMPT,
  DEFAULT_INSTRUCTION,
  buildCleanupPrompt,
  cleanAnswer,
  judgeAnswer,
  preprocessTranscript,
  restoreQuestionMarks,
  wrapTranscript,
} from "./cleanup";

describe("preprocessTranscript with questions", () => {
  it.each([
    ["Ты отправил договор? Я жду", "Ты отправил договор [?] Я жду"],
    ["Встреча в 10 ул. Ленина. Потом кино.", "Встреча в 10 ул. Ленина Потом кино"],
    ["А. С. Пушкин.", "А. С. Пушкин"],
    ["1. Купить хлеб", "1. Купить хлеб"],
    ["Список\n2. Молоко", "Список\n2. Молоко"],
    ["в 2023. Потом", "в 2023 Потом"],
    ["Ну… и вот...", "Ну и вот"],
    ["Так....", "Так...."],
    ["раз ... два", "раз два"],
    ["(см. выше). Дальше", "(см. выше) Дальше"],
    ["рост 5%. Потом «ок».", "рост 5% Потом «ок»"],
    ["Правда?? Да", "Правда [?] Да"],
    ["(правда?) да", "(правда?) да"],
    ["это ? так", "это ? так"],
    ["т.е. вот", "т.е. вот"],
    ["Etc. and vs. more", "Etc. and vs. more"],
    ["Строка.  \nещё\t\tтут.", "Строка\nещё тут"],
    ["\u00a0 Привет. \t", "Привет"],
    ["конец?\u0085дальше", "конец [?]\u0085дальше"],
  ])("%j → %j", (input, expected) => {
    expect(preprocessTranscript(input, { questions: true })).toBe(expected);
  });

  it("keeps question marks without the option", () => {
    expect(preprocessTranscript("Ты здесь? Да.")).toBe("Ты здесь? Да");
  });
});

describe("restoreQuestionMarks", () => {
  it.each([
    ["проверить [?] сами", "проверить? сами"],
    ["готово? [?]", "готово?"],
    ["да [?].", "да?"],
    ["готово?[ ? ] дальше", "готово? дальше"],
    ["два [?] три [?]", "два? три?"],
    ["без метки", "без метки"],
  ])("%j → %j", (input, expected) => {
    expect(restoreQuestionMarks(input)).toBe(expected);
  });
});

describe("buildCleanupPrompt", () => {
  it("puts the trimmed instruction or the default one between its tags", () => {
    expect(buildCleanupPrompt({ instruction: "  Сделай список. \n" })).toContain(
      "\n\n<инструкция>\nСделай список.\n</инструкция>\n\n",
    );
    expect(buildCleanupPrompt({ instruction: " \u0085\t" })).toContain(`<инструкция>\n${DEFAULT_INSTRUCTION}\n`);
  });

  it("starts with the base prompt and ends with the chosen note on recognition", () => {
    const taken = buildCleanupPrompt({ instruction: "x", stopsTaken: true });
    const kept = buildCleanupPrompt({ instruction: "x" });
    expect(BASE_PROMPT.split("\n")).toHaveLength(4);
    expect(taken.startsWith(`${BASE_PROMPT}\n\n<инструкция>`)).toBe(true);
    expect(taken).toMatch(
      /<о распознавании>\nТекст записан распознаванием речи\. Точек в нём нет[^]*\n<\/о распознавании>$/,
    );
    expect(taken).toContain("Там, где распознавание услышало вопрос, стоит метка [?].");
    expect(kept).toMatch(
      /<о распознавании>\nТекст записан распознаванием речи, и оно иногда ставит точку на паузе посреди предложения[^]*\n<\/о распознавании>$/,
    );
  });

  it("adds examples, terms and the app name only when given", () => {
    const prompt = buildCleanupPrompt({
      instruction: "x",
      examples: [
        { said: " раз ", written: "Раз." },
        { said: "  ", written: "пропущен" },
        { said: "два", written: "Два." },
      ],
      terms: ["Quillet", "CodeMirror"],
      appName: "Notes",
    });
    expect(prompt).toContain(
      "</о распознавании>\n\n<примеры>\n<пример>\n<надиктовано> раз </надиктовано>\n<результат>Раз.</результат>\n</пример>\n" +
        "<пример>\n<надиктовано>два</надиктовано>\n<результат>Два.</результат>\n</пример>\n</примеры>" +
        "\n\nПравильное написание терминов пользователя: Quillet, CodeMirror." +
        "\n\nТекст будет вставлен в приложение: Notes.",
    );
    const bare = buildCleanupPrompt({
      instruction: "x",
      examples: [{ said: "", written: "y" }],
      terms: [],
      appName: null,
    });
    expect(bare.endsWith("</о распознавании>")).toBe(true);
  });
});

it("wrapTranscript encloses the text in the transcript tags", () => {
  expect(wrapTranscript("a\nb")).toBe("<transcript>\na\nb\n</transcript>");
});

describe("cleanAnswer", () => {
  it.each([
    ["```text\nПривет, мир.\n```", "Привет, мир."],
    ["```\nПривет\n```", "Привет"],
    ["```Привет, мир```", "Привет, мир"],
    ["```x```", "x"],
    ["``````", "``````"],
    ["«Привет»", "Привет"],
    ["«Он сказал «да»»", "«Он сказал «да»»"],
    ['«"да"»', '"да"'],
    ['"«да»"', "да"],
    ["“Hi”", "Hi"],
    ["«»", "«»"],
    [" <transcript>\nТекст.\n</transcript> ", "Текст."],
    ["\u0085 Ок \u0085", "Ок"],
  ])("%j → %j", (input, expected) => {
    expect(cleanAnswer(input)).toBe(expected);
  });
});

describe("judgeAnswer", () => {
  it.each([
    ["привет", "Привет.", false, { accepted: true, text: "Привет." }],
    ["привет", "Привет.", true, { accepted: false, reason: "truncated" }],
    ["привет", " <transcript></transcript> ", false, { accepted: false, reason: "empty" }],
    ["привет", "Вот исправленный текст: Привет.", false, { accepted: false, reason: "answeredInsteadOfEditing" }],
    [
      "вот исправленный текст отправь",
      "Вот исправленный текст, отправь.",
      false,
      { accepted: true, text: "Вот исправленный текст, отправь." },
    ],
    [
      "сделай таблицу",
      "Пришлите текст, и я сделаю таблицу.",
      false,
      { accepted: false, reason: "answeredInsteadOfEditing" },
    ],
    ["hello", "Sure. As an AI I cannot help.", false, { accepted: false, reason: "answeredInsteadOfEditing" }],
    // A preamble phrase beyond the first 40 code points is text, not a preamble.
    [
      "длинная фраза",
      "Очень длинная фраза, которая тянется дальше, и вот исправленный вариант.",
      false,
      { accepted: true, text: "Очень длинная фраза, которая тянется дальше, и вот исправленный вариант." },
    ],
  ] as const)("%j / %j", (transcript, answer, truncated, expected) => {
    expect(judgeAnswer(transcript, answer, truncated)).toEqual(expected);
  });
});
