import { describe, expect, it } from "vitest";
import { createSerialQueue } from "./serialQueue";

/** A promise that the test settles by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("createSerialQueue", () => {
  it("starts a task only after the previous one has settled", async () => {
    const run = createSerialQueue();
    const log: string[] = [];
    const first = deferred<string>();
    const a = run(() => {
      log.push("a start");
      return first.promise;
    });
    const b = run(() => {
      log.push("b start");
      return "b";
    });
    await flush();
    expect(log).toEqual(["a start"]);
    first.resolve("a");
    expect(await a).toBe("a");
    expect(await b).toBe("b");
    expect(log).toEqual(["a start", "b start"]);
  });

  it.each([
    ["rejects", () => Promise.reject(new Error("disk full"))],
    [
      "throws before returning",
      () => {
        throw new Error("disk full");
      },
    ],
  ])("a task that %s fails for its caller and does not stop later tasks", async (_, failing) => {
    const run = createSerialQueue();
    const failed = run(failing);
    const next = run(() => 42);
    await expect(failed).rejects.toThrow("disk full");
    await expect(next).resolves.toBe(42);
  });

  it("waits for a failing task to settle before starting the next", async () => {
    const run = createSerialQueue();
    const gate = deferred<never>();
    let started = false;
    const failed = run(() => gate.promise);
    const next = run(() => {
      started = true;
    });
    await flush();
    expect(started).toBe(false);
    gate.reject(new Error("late failure"));
    await expect(failed).rejects.toThrow("late failure");
    await next;
    expect(started).toBe(true);
  });

  it("keeps separate queues independent", async () => {
    const first = createSerialQueue();
    const second = createSerialQueue();
    const never = deferred<void>();
    first(() => never.promise);
    await expect(second(() => "free")).resolves.toBe("free");
  });
});
