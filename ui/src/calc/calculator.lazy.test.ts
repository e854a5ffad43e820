import { describe, expect, it, vi } from "vitest";

const created = vi.hoisted(() => ({ count: 0 }));
vi.mock("mathjs", async (importOriginal) => {
  const mathjs = await importOriginal<typeof import("mathjs")>();
  return {
    ...mathjs,
    create: (...args: Parameters<typeof mathjs.create>) => {
      created.count++;
      return mathjs.create(...args);
    },
  };
});

// The test setup loaded the calculator's code before the mock above: load it again, mocked.
vi.resetModules();
const { evaluateNote } = await import("./note");
const { loadCalculator, prepareCalculator } = await import("./calculator");
await loadCalculator();

describe("building the calculator", () => {
  const env = { now: new Date(2026, 2, 15), rates: { date: "2040-01-01", rates: { USD: 1.1 } }, decimals: null };

  it("waits for the first line that needs it, and happens once per rate set", () => {
    const before = created.count;
    const plain = evaluateNote("Shopping\n\n# Monday\nbread and milk", env);
    expect(plain.results.every((r) => r.kind !== "value")).toBe(true);
    expect(created.count).toBe(before);

    const sums = evaluateNote("2+2\n10 USD in EUR", env);
    expect(sums.results[0]).toMatchObject({ kind: "value" });
    expect(created.count).toBe(before + 1);
    evaluateNote("3*3", env);
    prepareCalculator(env.rates);
    expect(created.count).toBe(before + 1);
  });

  it("is built ahead by prepareCalculator", () => {
    const rates = { date: "2040-01-02", rates: { USD: 1.1 } };
    const before = created.count;
    prepareCalculator(rates);
    expect(created.count).toBe(before + 1);
    evaluateNote("2+2", { ...env, rates });
    expect(created.count).toBe(before + 1);
  });
});
