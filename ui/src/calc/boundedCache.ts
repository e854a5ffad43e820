/** A map that keeps at most `limit` entries and drops the least recently used one first. */
export class LruCache<K, V> {
  // A Map iterates in insertion order; moving a key to the end on every hit keeps
  // the least recently used key first.
  private readonly entries = new Map<K, V>();

  constructor(readonly limit: number) {}

  get size(): number {
    return this.entries.size;
  }

  get(key: K): V | undefined {
    const value = this.entries.get(key);
    if (value !== undefined) {
      this.entries.delete(key);
      this.entries.set(key, value);
    }
    return value;
  }

  set(key: K, value: V): void {
    this.entries.delete(key);
    this.entries.set(key, value);
    if (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
  }

  has(key: K): boolean {
    return this.entries.has(key);
  }
}
