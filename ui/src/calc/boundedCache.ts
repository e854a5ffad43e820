/**
 * A map of at most `limit` entries that forgets the entries unused for longest.
 * The entries live in two generations of fewer than limit / 2 each: new and used
 * entries go to the young one, and when it is full it becomes the old one and the
 * former old one is dropped. So an entry is kept while it is used again within
 * limit / 2 insertions, and a hit in the young generation costs no more than a
 * plain Map look-up (moving every hit to the end of one Map would double it).
 */
export class BoundedCache<K, V> {
  private young = new Map<K, V>();
  private old = new Map<K, V>();
  private readonly half: number;

  constructor(readonly limit: number) {
    this.half = Math.max(1, Math.floor(limit / 2));
  }

  get size(): number {
    return this.young.size + this.old.size;
  }

  get(key: K): V | undefined {
    const value = this.young.get(key);
    if (value !== undefined) return value;
    const aged = this.old.get(key);
    if (aged !== undefined) {
      this.old.delete(key);
      this.put(key, aged);
    }
    return aged;
  }

  set(key: K, value: V): void {
    if (this.young.has(key)) {
      this.young.set(key, value);
      return;
    }
    this.old.delete(key);
    this.put(key, value);
  }

  has(key: K): boolean {
    return this.young.has(key) || this.old.has(key);
  }

  private put(key: K, value: V): void {
    this.young.set(key, value);
    if (this.young.size >= this.half) {
      this.old = this.young;
      this.young = new Map();
    }
  }
}
