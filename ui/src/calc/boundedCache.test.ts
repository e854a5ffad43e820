import { describe, expect, it } from "vitest";
import { LruCache } from "./lruCache";

describe("LruCache", () => {
  it("drops the least recently used entry once past its limit", () => {
    const cache = new LruCache<string, number>(2);
    cache.set("a", 1);
    cache.set("b", 2);
    expect(cache.get("a")).toBe(1); // "b" is now the least recently used
    cache.set("c", 3);
    expect([cache.has("a"), cache.has("b"), cache.has("c")]).toEqual([true, false, true]);
    cache.set("a", 4); // setting counts as a use as well
    cache.set("d", 5);
    expect([cache.get("a"), cache.has("c"), cache.get("d"), cache.size]).toEqual([4, false, 5, 2]);
  });

  it("keeps null as a value of its own", () => {
    const cache = new LruCache<string, string | null>(1);
    cache.set("x", null);
    expect(cache.get("x")).toBeNull();
    expect(cache.get("y")).toBeUndefined();
  });
});
