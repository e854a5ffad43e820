import { describe, expect, it } from "vitest";
import { BoundedCache } from "./boundedCache";

describe("BoundedCache", () => {
  it("never holds more than its limit", () => {
    const cache = new BoundedCache<number, number>(10);
    for (let i = 0; i < 1000; i++) {
      cache.set(i, i);
      expect(cache.size).toBeLessThanOrEqual(10);
    }
    expect(cache.get(999)).toBe(999);
    expect(cache.get(0)).toBeUndefined();
  });

  it("keeps entries that are used again while others come and go", () => {
    const cache = new BoundedCache<string, number>(10);
    for (let i = 0; i < 1000; i++) {
      cache.set(`once ${i}`, i);
      if (i % 3 === 0) {
        expect(cache.get("hot")).toBe(i === 0 ? undefined : 7);
        if (i === 0) cache.set("hot", 7);
      }
    }
    expect(cache.has("hot")).toBe(true);
  });

  it("keeps null as a value of its own and lets a value be replaced", () => {
    const cache = new BoundedCache<string, string | null>(4);
    cache.set("x", null);
    expect(cache.get("x")).toBeNull();
    expect(cache.get("y")).toBeUndefined();
    cache.set("x", "now");
    expect(cache.get("x")).toBe("now");
  });
});
