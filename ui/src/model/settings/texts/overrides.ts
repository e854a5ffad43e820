/**
 * Per-system wording. The dictionaries speak of a Mac (⌘, System Settings, Finder);
 * on other systems a table of replacements with the same keys and parameters is laid
 * over them when the dictionary is chosen.
 */
import type { UiTexts } from "./en";

/** Any part of a dictionary: groups may be partial, texts, functions and lists replace whole. */
export type TextOverrides<T = UiTexts> = {
  [K in keyof T]?: T[K] extends string | readonly unknown[] | ((...args: never[]) => unknown)
    ? T[K]
    : T[K] extends object
      ? TextOverrides<T[K]>
      : T[K];
};

function isGroup(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The dictionary with the replacements laid over it; keys keep the dictionary's order. */
export function withOverrides(base: UiTexts, overrides: TextOverrides): UiTexts {
  return merge(base, overrides) as UiTexts;
}

function merge(base: unknown, over: unknown): unknown {
  if (!isGroup(base) || !isGroup(over)) return over === undefined ? base : over;
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(base)) out[key] = key in over ? merge(base[key], over[key]) : base[key];
  return out;
}

/** The help list with some examples reworded; the notes and the order stay. */
export function withExamples(groups: UiTexts["help"]["groups"], examples: Record<string, string>) {
  return groups.map((group) => ({
    ...group,
    items: group.items.map((item) => ({ ...item, example: examples[item.example] ?? item.example })),
  }));
}
